// Resource ids of the module: strings and the dialog template.
#pragma once

enum StringId {
    strShortName = 102,     // "PCX"
    strLongName = 104,      // "PC Paintbrush"
    strYes = 105,           // "Oui"
    strNo = 106,            // "Non"
    strBlackWhite = 110,
    strRgb8 = 111,
    strIndexed16 = 112,
    strIndexed256 = 113,
    strGray256 = 114,
    strHiColor16 = 115,
    strTrueColor24 = 116,
    strPixelsPerInch = 118,  // "%d Pixels/Pouce"
    strPixelsPerCm = 119,    // "%d Pixels/Cm"
    strKilobytes = 120,      // "%s Ko"
    strPixels = 121,         // "%d Pixels"
    strPreviewNone = 122,    // "Sans"
    strPreviewSome = 123,    // "Avec"
    strCompression = 124,    // "Compression RLE"
    strBytes = 125,          // "%s Octets"
};

enum MessageId {
    msgGlobalMemory = 7115,
    msgLocalMemory = 7116,
    msgNoString = 7117,
    msgNoDialog = 7118,
    msgBadParameter = 7119,
    msgUnknownFormat = 7120,
    msgReadError = 7121,
    msgWriteError = 7122,
    msgUnsupportedFile = 7123,
    msgDialogTableFull = 7124,
    msgNoPalette = 7125,
    msgUnknownDataType = 7126,
};

// Dialog template and control ids.
#define IDD_PROPERTIES 104
#define IDC_DATATYPE 121
#define IDC_WIDTH 122
#define IDC_HEIGHT 123
#define IDC_RESOLUTION 124
#define IDC_IMAGESIZE 125
#define IDC_FILENAME 126
#define IDC_FORMAT 127
#define IDC_COMPRESSION 128
#define IDC_PREVIEW 129
#define IDC_FILESIZE 130
#define IDC_READABLE 131
#define IDC_PREVIOUS 201
#define IDC_NEXT 202
