// gearcodes: turns the item data "itemdata.txt" into the table "item_pch.txt".
#include "namecodes/name_code_converter.h"
#include "tablecore/run_frame.h"

int main() {
  return tablecore::RunFrame("itemdata.txt", {"item_pch.txt"},
                             tablecore::IndependentLines(namecodes::ConvertItemLine));
}
