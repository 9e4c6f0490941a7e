// Gzip data decompressed as it is read.
#pragma once

#include <memory>
#include <string>

#include "archive/byte_source.h"

namespace palimber::archive {

// The decompressed bytes of `compressed`, which holds one gzip member or
// several in a row (as `cat a.gz b.gz` makes); zero bytes after the last one
// are ignored. Damaged or cut-off data, and anything else after a member, is
// kBadGzip once the bytes before it have been handed out.
std::unique_ptr<ByteSource> gzipByteSource(std::unique_ptr<ByteSource> compressed);

}  // namespace palimber::archive
