/*
 * Copies the three source-profile options, from, assign and ignoreEmbedded, into the request for
 * the profile chain.
 */
#include "cli/commands/Options.h"

namespace vyr_cli {

SourceRequest SourceRequestOf(const Options& options) {
    SourceRequest request;
    request.from = options.from;
    request.assign = options.assign;
    request.ignoreEmbedded = options.ignoreEmbedded;
    return request;
}

}  // namespace vyr_cli
