#pragma once
// Pictures laid out as one sheet: a grid of cells, each picture scaled into its cell with a
// caption under it.
#include <string>
#include <vector>

#include "platform/render/picture.h"

struct SheetCell {
  const engine::Picture* picture = nullptr;  // none: the cell is left grey
  // The caption: a title, and a line under it in smaller type.
  std::string title;
  std::string detail;
};

struct SheetLayout {
  int columns = 3;
  int cellWidth = 260;  // each cell's height keeps the first picture's shape
  int gap = 12;
  int captionHeight = 52;
  // Type sizes in pixels; a line wider than its cell is set smaller, to fit.
  float titlePixels = 22.0f;
  float detailPixels = 16.0f;
};

// The sheet, or an empty picture and the reason when `font` (a TrueType file's bytes) cannot be
// read or no cell is given.
engine::Picture ComposeSheet(const std::vector<SheetCell>& cells, const std::vector<unsigned char>& font,
                             const SheetLayout& layout, std::string& error);
