/*
 * Builds the About text afresh on each call, joining the program's name, Vorlek_Version and fixed
 * paragraphs set apart by blank lines into one string.
 */
#include "window/about.h"

#include "vorlek/version.h"

namespace vorlek {

std::string About_Text() {
  return std::string("Vorlek ") + Vorlek_Version +
         "\n\nA desktop workbench for Kvelta, a tiny language of one-character commands that "
         "paints pixels.\n\nCopyright 2026 Vorlek developers.\nReleased under the MIT licence: "
         "you may use, copy, modify and distribute it freely, provided the copyright and licence "
         "notice are kept. It comes without any warranty.";
}

}  // namespace vorlek
