"""PCX and DCX for Pillow through the Q32PCX module.

Importing this registers, for the formats "PCX" and "DCX", image plugins over Pillow's
own: every layout the module reads opens with its mode ("1", "L", "P" with its palette,
"RGB"), the resolution in info["dpi"], a DCX file's pages as frames (n_frames, seek), and
a file the module turns down raises OSError with the module's report in English. Saving
as "PCX" goes through the module's writer: save(f, "PCX", type="indexed256") as q32pcx's
--type, otherwise the type follows the mode ("1" blackwhite, "L" gray256, "P" indexed16
or indexed256, "RGB" truecolor24); colours are never reduced.

The decoding and encoding run in a small C library beside this file, which holds the
module's lock for each call: threads may open and save images at once.
"""
import ctypes
import os

# Pillow's own plugins first, so that ours are registered over them (Image.init()
# imports them again later, which changes nothing once they are imported).
from PIL import DcxImagePlugin, Image, ImageFile, ImagePalette, PcxImagePlugin  # noqa: F401

__all__ = ["PcxImageFile", "DcxImageFile", "decode", "encode"]

_FORMS = ("1", "L", "P", "RGB")  # the shim's forms, by number
_ERROR_BYTES = 512


class _Info(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("form", ctypes.c_int),
                ("palette_entries", ctypes.c_int), ("page", ctypes.c_int), ("pages", ctypes.c_int),
                ("x_dpi", ctypes.c_double), ("y_dpi", ctypes.c_double)]


def _load_shim():
    shim = ctypes.CDLL(os.path.join(os.path.dirname(os.path.abspath(__file__)), "libq32pcx_pillow.so"))
    size_p = ctypes.POINTER(ctypes.c_size_t)
    u8_p = ctypes.POINTER(ctypes.c_uint8)
    shim.q32pcx_decode.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                                   ctypes.POINTER(_Info), ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.c_char_p, ctypes.c_size_t]
    shim.q32pcx_decode.restype = ctypes.c_int
    shim.q32pcx_pixels.argtypes = [ctypes.c_void_p, size_p]
    shim.q32pcx_pixels.restype = u8_p
    shim.q32pcx_palette.argtypes = [ctypes.c_void_p]
    shim.q32pcx_palette.restype = u8_p
    shim.q32pcx_free.argtypes = [ctypes.c_void_p]
    shim.q32pcx_encode.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_size_t,
                                   ctypes.c_char_p, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                   ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p), ctypes.c_char_p,
                                   ctypes.c_size_t]
    shim.q32pcx_encode.restype = ctypes.c_int
    shim.q32pcx_file_bytes.argtypes = [ctypes.c_void_p, size_p]
    shim.q32pcx_file_bytes.restype = u8_p
    shim.q32pcx_free_file.argtypes = [ctypes.c_void_p]
    return shim


_shim = _load_shim()


class Decoded:
    """A page decoded by the module: its mode, size, palette (bytes, RGB), dpi, page count
    and, when asked for, its pixels in Pillow's raw layout of the mode."""

    def __init__(self, info, pixels, palette):
        self.mode = _FORMS[info.form]
        self.size = (info.width, info.height)
        self.page, self.pages = info.page, info.pages
        self.dpi = (_dpi(info.x_dpi), _dpi(info.y_dpi)) if info.x_dpi > 0 and info.y_dpi > 0 else None
        self.palette = palette
        self.pixels = pixels


def _dpi(value):
    return int(value) if value == int(value) else value


def decode(data, page=0, pixels=True):
    """Decodes page (from 0) of a PCX or DCX file's bytes; OSError with the module's
    reason when it cannot."""
    info, handle = _Info(), ctypes.c_void_p()
    error = ctypes.create_string_buffer(_ERROR_BYTES)
    if not _shim.q32pcx_decode(data, len(data), page, int(pixels), ctypes.byref(info), ctypes.byref(handle),
                               error, _ERROR_BYTES):
        raise OSError(error.value.decode("utf-8", "replace"))
    try:
        size = ctypes.c_size_t()
        pointer = _shim.q32pcx_pixels(handle, ctypes.byref(size))
        raw = ctypes.string_at(pointer, size.value) if pixels else None
        palette = ctypes.string_at(_shim.q32pcx_palette(handle), 3 * info.palette_entries)
        return Decoded(info, raw, palette)
    finally:
        _shim.q32pcx_free(handle)


def encode(mode, size, pixels, palette=b"", dpi=None, type=None):
    """The bytes of a PCX file written by the module from raw pixels of mode ("1", "L",
    "P", "RGB"), in the data type named as q32pcx's --type names it (None: from the mode)."""
    if mode not in _FORMS:
        raise ValueError("cannot write mode %s as PCX (1, L, P and RGB are written)" % mode)
    x_dpi, y_dpi = dpi if dpi else (0, 0)
    handle = ctypes.c_void_p()
    error = ctypes.create_string_buffer(_ERROR_BYTES)
    if not _shim.q32pcx_encode(_FORMS.index(mode), size[0], size[1], pixels, len(pixels), palette or None,
                               len(palette) // 3, float(x_dpi), float(y_dpi),
                               (type or "").encode(), ctypes.byref(handle), error, _ERROR_BYTES):
        raise OSError(error.value.decode("utf-8", "replace"))
    try:
        size_out = ctypes.c_size_t()
        pointer = _shim.q32pcx_file_bytes(handle, ctypes.byref(size_out))
        return ctypes.string_at(pointer, size_out.value)
    finally:
        _shim.q32pcx_free_file(handle)


class PcxImageFile(ImageFile.ImageFile):
    format = "PCX"
    format_description = "PCX (Q32PCX module)"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        self._q32_data = self.fp.read()
        self._q32_open_page(0)

    def _q32_open_page(self, page):
        decoded = decode(self._q32_data, page, pixels=False)
        self.mode = decoded.mode
        self._size = decoded.size
        self._q32_page, self._q32_pages = decoded.page, decoded.pages
        self._q32_pending = True
        self.tile = []
        self.palette = ImagePalette.raw("RGB", decoded.palette) if decoded.mode == "P" else None
        if decoded.dpi:
            self.info["dpi"] = decoded.dpi
        else:
            self.info.pop("dpi", None)

    def load(self):
        if getattr(self, "_q32_pending", False):
            decoded = decode(self._q32_data, self._q32_page, pixels=True)
            self.im = Image.core.new(self.mode, self.size)
            self.frombytes(decoded.pixels, "raw", self.mode)
            if self.mode == "P":
                self.palette = ImagePalette.raw("RGB", decoded.palette)
            self._q32_pending = False
        return Image.Image.load(self)


class DcxImageFile(PcxImageFile):
    format = "DCX"
    format_description = "DCX (Q32PCX module)"

    @property
    def n_frames(self):
        return self._q32_pages

    @property
    def is_animated(self):
        return self._q32_pages > 1

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._q32_open_page(frame)

    def tell(self):
        return self._q32_page


def _accept_pcx(prefix):
    # The manufacturer byte and a version the format has.
    return len(prefix) >= 2 and prefix[0] == 10 and prefix[1] in (0, 2, 3, 4, 5)


def _accept_dcx(prefix):
    return prefix[:4] == b"\xb1\x68\xde\x3a"


def _save(im, fp, filename):
    info = im.encoderinfo
    dpi = info.get("dpi") or im.info.get("dpi")
    palette = b""
    if im.mode == "P":
        palette = bytes(im.getpalette("RGB") or b"")[:768]
    fp.write(encode(im.mode, im.size, im.tobytes("raw", im.mode) if im.mode in _FORMS else b"",
                    palette, dpi, info.get("type")))


Image.register_open(PcxImageFile.format, PcxImageFile, _accept_pcx)
Image.register_save(PcxImageFile.format, _save)
Image.register_extension(PcxImageFile.format, ".pcx")
Image.register_mime(PcxImageFile.format, "image/vnd.zbrush.pcx")
Image.register_open(DcxImageFile.format, DcxImageFile, _accept_dcx)
Image.register_extension(DcxImageFile.format, ".dcx")
Image.register_mime(DcxImageFile.format, "image/x-dcx")
