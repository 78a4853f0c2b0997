#include "tools/q32pcx/formats/pcx/pcx_io.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/q32pcx/files/double_buffer.h"
#include "tools/q32pcx/files/system_error.h"
#include "tools/q32pcx/formats/pcx/pcx_io_platform.h"

namespace {

bool SourceForm(const FileData &block, ImageInfo *info, FileFailure *failure)
{
    switch (block.dataType) {
    case BlackWhite:
        info->form = PixelForm::Bilevel;
        return true;
    case Gray256:
        info->form = PixelForm::Gray8;
        return true;
    case Indexed16:
    case Indexed256:
        info->form = PixelForm::Indexed8;
        return true;
    case TrueColor24:
        info->form = PixelForm::Rgb24;
        return true;
    default:
        return FailInput(failure, "the module describes the file with data type " +
                                      std::to_string(block.dataType) + ", which the tool does not know");
    }
}

}  // namespace

bool OpenPcxSource(const PcxModule &module, const char *path, PcxSource *source,
                   FileFailure *failure)
{
    InputImage input;
    input.path = path;
    return OpenPcxSource(module, input, source, failure);
}

bool OpenPcxSource(const PcxModule &module, const InputImage &input, PcxSource *source,
                   FileFailure *failure, InputSource *bytes)
{
    HostTakeReports();
    FileFailure unidentified;
    if (!IdentifyInputImage(module, input, &source->image, &unidentified, bytes)) {
        failure->reports = HostTakeReports();
        if (failure->reports.empty())
            failure->message = unidentified.message;
        return false;
    }
    FileData block;
    if (!HostCopyFileData(source->image.fileData, &block)) {
        failure->message = "the module returned a block the tool cannot read";
        return false;
    }
    ImageInfo &info = source->info;
    info.width = block.width;
    info.height = block.height;
    info.xResolution = block.xResolution;
    info.yResolution = block.yResolution;
    if (!SourceForm(block, &info, failure))
        return false;
    if (info.width < 1 || info.height < 1) {
        failure->message = "the header describes an empty image (" + std::to_string(info.width) +
                           " × " + std::to_string(info.height) + " pixels); nothing to convert";
        return false;
    }
    if (info.form == PixelForm::Indexed8) {
        std::vector<PALETTEENTRY> entries = HostPaletteEntries(block.palette);
        info.paletteCount = entries.size() > 256 ? 256 : (int)entries.size();
        for (int i = 0; i < info.paletteCount; ++i) {
            info.palette[3 * i] = entries[i].peRed;
            info.palette[3 * i + 1] = entries[i].peGreen;
            info.palette[3 * i + 2] = entries[i].peBlue;
        }
        if (info.paletteCount == 0) {
            failure->message = "the module gave an indexed image without a palette";
            return false;
        }
    }
    return true;
}

bool ReadPcxRows(const PcxModule &module, PcxSource *source,
                 const std::function<bool(const uint8_t *row)> &onRow, FileFailure *failure)
{
    const ImageInfo &info = source->info;
    bool bilevel = info.form == PixelForm::Bilevel;
    size_t bytes = RowBytes(info);
    std::vector<uint8_t> masked(bilevel ? bytes : 0);
    uint8_t lastMask = (uint8_t)(info.width % 8 ? 0xFF00 >> (info.width % 8) : 0xFF);
    bool stopped = false;
    HostLineSink sink = [&](INT, const BYTE *line, INT, DWORD) -> INT {
        const uint8_t *row = line;
        if (bilevel) {  // the bits behind the last pixel are whatever the file held
            memcpy(masked.data(), line, bytes);
            masked[bytes - 1] &= lastMask;
            row = masked.data();
        }
        if (!onRow(row)) {
            stopped = true;
            return 0;
        }
        return 1;
    };
    HostTakeReports();
    INT result = HostReadLines(module, source->image, sink);
    if (result > 0)
        return true;
    failure->reports = HostTakeReports();
    if (!stopped && failure->message.empty() && failure->reports.empty())
        failure->message = "the module ended the read with " + std::to_string(result);
    return false;
}

namespace {

// The module's read on a thread of its own, in strict turns with the caller through a
// hand-off of one buffer: the side that holds the buffer is the only one running. The
// read holds it while the module decodes a line and gives it over with the line; the
// caller keeps it, running the module's write, until it asks for the next line.
class PcxThreadReader : public RowReader {
public:
    PcxThreadReader(const PcxModule &module, PcxSource *source, FileFailure *failure)
        : module_(module), source_(source), read_(*failure),
          turns_(RowBytes(source->info), 1)
    {
        info_ = source->info;
    }

    bool ReadRow(uint8_t *row) override
    {
        if (!producer_.Start([this] { Run(); }))
            return FailInput(&failure_, "cannot start the thread that reads the input");
        if (holding_)
            turns_.Release();
        DoubleBuffer::Span line = turns_.Receive();
        holding_ = (bool)line;
        if (!line) {
            // The read has ended, and with it its writes to read_.
            if (failure_.message.empty())
                FailInput(&failure_, read_.message.empty() ? "the module ended the read early"
                                                           : read_.message);
            return false;
        }
        memcpy(row, line.data, line.size);
        return true;
    }

private:
    void Run()
    {
        DoubleBuffer::Span line = turns_.Acquire();
        int delivered = 0;
        try {
            if (line)
                ReadPcxRows(
                    module_, source_,
                    [&](const uint8_t *row) {
                        if (!line)
                            return false;
                        memcpy(line.data, row, line.size);
                        turns_.Publish(line.size);
                        ++delivered;
                        // Back when the caller wants the next line; nothing when it is
                        // done, and then a read that delivered every line may finish.
                        line = turns_.Acquire();
                        return line || delivered == info_.height;
                    },
                    &read_);
        } catch (const std::bad_alloc &) {
            read_.message = "out of memory";
        }
        turns_.Close();
    }

    const PcxModule &module_;
    PcxSource *source_;
    FileFailure &read_;  // the read's until it closes turns_
    DoubleBuffer turns_;
    bool holding_ = false;  // the caller holds the line buffer: the read waits
    ProducerThread producer_{&turns_};
};

}  // namespace

std::unique_ptr<RowReader> PcxRowReader(const PcxModule &module, PcxSource *source,
                                        FileFailure *failure)
{
    return std::make_unique<PcxThreadReader>(module, source, failure);
}

// The module's "Erreur d'écriture de fichier."
constexpr int writeErrorMessage = 7122;

bool WriteThroughModule(const PcxModule &module, HFILE file, const ImageInfo &info, int dataType,
                        const std::function<bool(uint8_t *line)> &fillRow, FileFailure *failure)
{
    DWORD palette = 0;
    if (info.form == PixelForm::Indexed8) {
        std::vector<PALETTEENTRY> entries(info.paletteCount);
        for (int i = 0; i < info.paletteCount; ++i)
            entries[i] = {info.palette[3 * i], info.palette[3 * i + 1], info.palette[3 * i + 2], 0};
        palette = HostCreatePalette(entries);
        if (!palette) {
            failure->message = "cannot create the palette";
            return false;
        }
    }
    // No resolution in the input: the 72 dpi of the screen. The header holds whole
    // dots per inch in 16 bits.
    int limit = 65535 * 10000;
    int x = info.xResolution > 0 ? (info.xResolution > limit ? limit : info.xResolution) : 720000;
    int y = info.yResolution > 0 ? (info.yResolution > limit ? limit : info.yResolution) : 720000;
    HGLOBAL fileData = HostNewFileData(info.width, info.height, x, y, dataType, palette);
    if (!fileData) {
        HostDeletePalette(palette);
        failure->message = "out of memory";
        return false;
    }
    // The module pads 8-bit and 1-bit lines in place, to the file's even byte count.
    std::vector<uint8_t> line(RowBytes(PixelForm::Rgb24, info.width) + 16);
    bool stopped = false;
    HostLineProvider provider = [&](INT, INT, DWORD, const void **out) -> INT_PTR {
        if (!fillRow(line.data())) {
            stopped = true;
            return 0;
        }
        *out = line.data();
        return 1;
    };
    HostTakeReports();
    ClearSystemError();
    INT result = HostWriteLines(module, file, fileData, provider);
    // The module says only that its write failed: the system's reason is the one its
    // failed call left (no space left on the device, a file grown past its limit). On
    // Windows a write the system cut short left none: told as a short write is.
    int reason = result != 1 && !stopped ? LastWriteErrorCode() : 0;
    HostFreeFileData(fileData);
    if (result == 1)
        return true;
    failure->reports = HostTakeReports();
    bool writeFailed = false;
    for (const HostReport &report : failure->reports)
        writeFailed = writeFailed || report.messageId == writeErrorMessage;
    if (writeFailed && reason != 0 && failure->message.empty())
        FailWrite(failure, reason);
    if (!stopped && failure->message.empty() && failure->reports.empty())
        failure->message = "the module ended the write with " + std::to_string(result);
    return false;
}

// Natively, a file that fits the buffer the other outputs get is written by the module
// into a memory file and goes out in one write: the module writes each plane-line on its own
// (three a row for 24-bit), which is most of the time of a small file. A failed write is
// then the tool's to tell, not the module's.
bool WritePcxFile(const PcxModule &module, HFILE file, const ImageInfo &info, int dataType,
                  const std::function<bool(uint8_t *line)> &fillRow, FileFailure *failure)
{
    bool written = false;
    if (WritePcxThroughMemory(module, file, info, dataType, fillRow, failure, &written))
        return written;
    return WriteThroughModule(module, file, info, dataType, fillRow, failure);
}
