// The jobs of a batch as bytes, for a worker that is handed them instead of planning the
// batch again (on Windows each worker is the tool started again).
//
// All integers are little-endian; a text is a u32 length and that many bytes.
//
//   header:  "q32jobs\n" (8 bytes), u32 version (1), u64 the bytes of the body after it
//   body:    u64 count          the jobs of the whole batch
//            text treeRoot      RunOptions::treeRoot
//            u32 n, n times:    text identity, text path      OutputRules::runInputs
//            u32 n, n times:    a job record
//   record:  u64 index          its place in the batch: ascending, below count
//            text in, text out, u32 outFormat, text failure
//            u8 looked, text identity, i64 size, u32 format      InputPlan
//            u32 n, n times:    text path, text name, i32 page, i32 pages,
//                               u64 offset, u64 size, text error   InputPlan::images
//            text tableError, i32 pages
//            text directory, text name                            ConvertJob::outPlace
//
// Whatever does not read as exactly this is refused whole: a short or long body, a count
// or a length beyond the bytes left, a format or a flag out of its range.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert.h"
#include "tools/q32pcx/failure/failure.h"

// What a worker is handed of its tool's plan: the jobs it runs and what the run shares.
struct HandedJobs {
    size_t count = 0;  // the jobs of the batch, the worker's and the others'
    std::string treeRoot;
    std::map<std::string, std::string> runInputs;
    std::vector<size_t> indices;  // the worker's jobs' places in the batch, ascending
    std::vector<ConvertJob> jobs;  // the jobs at those places, in the same order
};

std::string EncodeHandedJobs(const HandedJobs &handed);
// False with *error when bytes are not a whole encoding of this version; *handed is then
// left as it was.
bool DecodeHandedJobs(const std::string &bytes, HandedJobs *handed, FileFailure *failure);
