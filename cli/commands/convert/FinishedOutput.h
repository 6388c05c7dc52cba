// What a converted file gets of its source's metadata, decided before its
// writer opens: the writer then writes it with the pixels, and the file is
// not opened again once they are written.
#pragma once

#include <string>
#include <vector>

#include "cli/imagefile/ImageFileTypes.h"
#include "cli/imagefile/MetadataToWrite.h"
#include "cli/metadata/MetadataForOutput.h"
#include "cli/source/SourceMetadata.h"

namespace vyr_cli {

// Makes `record` for a file converted from the source `source`
// describes into `colorSpace`: empty when Exiv2 could not read the source's
// metadata (its pixels still convert, and `notes` says the metadata is not
// carried over, and why). What is left out of it (values not valid for
// their tag) is said in `notes`, one line each. False with a message when
// the metadata cannot be encoded.
bool OutputMetadataFor(const SourceMetadata& source, OutputColorSpace colorSpace,
                       vyr_imagefile::MetadataToWrite& record, std::vector<std::string>& notes, std::string& error);

}  // namespace vyr_cli
