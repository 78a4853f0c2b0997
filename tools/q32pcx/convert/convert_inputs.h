// The inputs of `convert` as images: a file is one image, a DCX file one per page of
// its table, each converted to an output of its own, NAME-1.png, NAME-2.png ...
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert.h"
#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/files/output_rules.h"
#include "tools/q32pcx/batch/workers.h"

// How the jobs of a run are carried out.
struct RunOptions {
    OutputRules rules;
    int page = 0;          // --page N: only that page of a DCX input; 0 for every page
    bool verbose = false;  // --verbose: each output's outcome
    std::string treeRoot;  // -r: the -o DIR below which an output's directories are made
    // --shared reads every input twice: one that cannot be read twice (standard input,
    // a pipe) is opened, and so copied, once, kept here by its name for both passes.
    std::map<std::string, InputFile *> keptInputs;
};

// The input named in as kept open for the run, else own.
InputFile *KeptOr(const RunOptions &options, const std::string &in, InputFile *own);

// Looks at the named input in once: which file it is, and for a DCX, GIF or TIFF file the
// images it holds.
InputPlan PlanInput(const std::string &in);

// The outputs the images of plan write to out, which the plan split into place: out
// itself, or for a file of several pages one for each (out alone with page; standard
// output, "-", is out for each).
std::vector<std::string> OutputsOf(const InputPlan &plan, const std::string &out,
                                   const OutputPlace &place, int page);

// Opens in into *file and gives its images to convert: the file itself, or the pages of
// its DCX table (only page when not 0), or of a GIF or TIFF file. What fails before any
// conversion (an input that cannot be opened, a page its table does not describe
// soundly, a page that is not there) is told and counted in *failures. A file opened
// already (standard input kept for a second pass) is not opened again. plan: what the
// plan saw of in, taken as it is when it is of the format the file holds (nothing is
// read again); nullptr to look here.
std::vector<InputImage> SelectImages(const std::string &in, bool readOnce, int page,
                                     InputFile *file, FailureTally *failures,
                                     const InputPlan *plan = nullptr);

// The pages of a GIF or TIFF file at path (1 for the other formats, 0 when it cannot be
// read so far).
int FramePageCount(const std::string &path, Format format);

// Converts job: its input to job.out, or each page of a DCX input to its own output,
// each failure printed on stderr; the outcome counts its images (pages).
JobOutcome ConvertJobImages(const PcxModule &module, const ConvertJob &job,
                            const ConvertSettings &settings, const RunOptions &options);
