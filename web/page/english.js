// English for the page's one-line summary under the module's French properties, and
// for the module's messages: by string id of the module's own table (q32_strings),
// which the page matches the dialog's texts against.
'use strict';
const englishTexts = {
  102: 'PCX',
  104: 'PC Paintbrush',
  105: 'yes',
  106: 'no',
  110: 'black and white (1 bit)',
  111: 'RGB 8 colours (3 bits)',
  112: 'indexed 16 colours (4 bits)',
  113: 'indexed 256 colours (8 bits)',
  114: 'greyscale (8 bits)',
  115: 'RGB HiColor (16 bits)',
  116: 'RGB true colour (24 bits)',
  118: '%d pixels/inch',
  119: '%d pixels/cm',
  120: '%s KB',
  121: '%d pixels',
  122: 'none',
  123: 'with',
  124: 'RLE compression',
  125: '%s bytes',
  7115: 'Not enough global memory.',
  7116: 'Not enough local memory.',
  7117: 'Cannot load the string.',
  7118: 'Cannot create the dialog box.',
  7119: 'Invalid parameter.',
  7120: 'Unknown file format.',
  7121: 'File read error.',
  7122: 'File write error.',
  7123: 'Unknown file format, or a file with characteristics that are not supported.',
  7124: 'The table for multiple input dialogs is full.',
  7125: 'Cannot create the colour palette.',
  7126: 'Unknown data type, or a file with characteristics that are not supported.',
};
// The dialog's value controls, by id, as the English line names them.
const englishFields = {
  121: 'data', 122: 'width', 123: 'height', 124: 'resolution', 125: 'image size',
  126: 'name', 127: 'format', 128: 'compression', 129: 'preview', 130: 'file size', 131: 'readable',
};
