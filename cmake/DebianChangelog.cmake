# cmake -DSOURCE=CHANGELOG.md -DOUTPUT=FILE -DPACKAGE=NAME -DVERSION=X.Y.Z
#       -DMAINTAINER="Name <address>" -P DebianChangelog.cmake
#
# Writes the Debian changelog of the package from the project's CHANGELOG.md:
# each "## VERSION - YYYY-MM-DD" heading becomes an entry, each "- " item a
# "  * " item (backquotes dropped), its indented lines the item's next lines.
# Fails when the newest version is not VERSION, so that a package never
# ships a changelog that stops at an older version.
cmake_minimum_required(VERSION 3.25)
foreach(variable SOURCE OUTPUT PACKAGE VERSION MAINTAINER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "DebianChangelog.cmake needs -D${variable}=...")
  endif()
endforeach()

# The RFC 5322 date Debian wants, weekday included, `minutes` past midnight
# UTC.
function(debian_date year month day minutes out)
  # Sakamoto's weekday method: 0 is Sunday.
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  string(REGEX REPLACE "^0" "" d "${day}")
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${d}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  if(minutes LESS 10)
    set(minutes 0${minutes})
  endif()
  set(${out} "${weekday_name}, ${day} ${month_name} ${year} 00:${minutes}:00 +0000"
      PARENT_SCOPE)
endfunction()

set(heading_pattern "^## ([0-9][^ ]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
file(STRINGS ${SOURCE} lines)
# Each entry must be later than the one below it: entries of one day are a
# minute apart, the oldest at midnight.
set(dates)
foreach(line IN LISTS lines)
  if(line MATCHES "${heading_pattern}")
    list(APPEND dates "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}")
  endif()
endforeach()
set(entry 0)
set(text "")
set(trailer "")
set(newest "")
set(in_entry NO)
foreach(line IN LISTS lines)
  string(REPLACE "`" "" line "${line}")
  if(line MATCHES "${heading_pattern}")
    set(version ${CMAKE_MATCH_1})
    set(year ${CMAKE_MATCH_2})
    set(day ${CMAKE_MATCH_4})
    set(this_date "${year}-${CMAKE_MATCH_3}-${day}")
    # A leading zero would make math() read the month as octal.
    string(REGEX REPLACE "^0" "" month "${CMAKE_MATCH_3}")
    # The entries below this one of the same day.
    set(same_day ${dates})
    foreach(index RANGE ${entry})
      list(REMOVE_AT same_day 0)
    endforeach()
    list(FILTER same_day INCLUDE REGEX "^${this_date}$")
    list(LENGTH same_day minutes)
    math(EXPR entry "${entry} + 1")
    debian_date(${year} ${month} ${day} ${minutes} date)
    if(newest STREQUAL "")
      set(newest ${version})
    endif()
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
    set(in_entry YES)
  elseif(line MATCHES "^## ")
    message(FATAL_ERROR "${SOURCE}: a version heading is not \"## VERSION - YYYY-MM-DD\": ${line}")
  elseif(in_entry AND line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(in_entry AND line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(in_entry AND NOT line STREQUAL "")
    message(FATAL_ERROR "${SOURCE}: a line of a version is neither an item nor its next line: ${line}")
  endif()
endforeach()
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "${SOURCE}: the newest version is '${newest}', not ${VERSION}")
endif()
string(REGEX REPLACE "\n\n$" "\n" text "${text}${trailer}")
file(WRITE ${OUTPUT} "${text}")
