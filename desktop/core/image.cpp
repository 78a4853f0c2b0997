/*
 * Works out how many bytes a row of pixels takes and refuses images that are empty or too large.
 */
#include "desktop/core/image.h"

size_t DesktopRowBytes(DesktopForm form, int width)
{
    switch (form) {
    case DesktopForm::Bilevel:
        // Rounded up to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
        return ((size_t)width + 7) / 8;
    case DesktopForm::Gray8:
    case DesktopForm::Indexed8:
        return (size_t)width;
    case DesktopForm::Rgb24:
        break;
    }
    return 3 * (size_t)width;
}

bool DesktopImageFits(int64_t width, int64_t height, std::string *error)
{
    // Comes first, so that the division below has no zero divisor and the casts no negative value.
    if (width < 1 || height < 1) {
        *error = "the image is empty (" + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels)";
        return false;
    }
    // Divide before multiplying: width and height come from the file.
    if ((uint64_t)height > desktopMaxImageBytes / 3 / (uint64_t)width) {
        *error = "the image is too large (" + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels; at most 1 GiB of RGB is read)";
        return false;
    }
    return true;
}
