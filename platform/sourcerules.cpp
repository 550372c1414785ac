#include "platform/sourcerules.h"

void classifySourceLine(const uint8_t* text, int length, SourcePart* out) {
    for (int i = 0; i < length; ++i) out[i] = SourcePart::plain;
    sourceRuns(text, length, [&](SourcePart part, int from, int to) {
        for (int i = from; i < to; ++i) out[i] = part;
    });
}
