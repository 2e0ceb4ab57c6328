#pragma once
// An event answer (retEnvEvento) holds one retEvento per event sent, each with its own
// cStat, xMotivo, chNFe, nSeqEvento, dhRegEvento and nProt. Read forward from the start, a
// tag that one event lacks is found in the next one: a rejected first event without
// nSeqEvento takes the second one's sequence. Each event is read within its own bounds
// instead: the answer is cut into the text of each retEvento, and each tag is looked for
// only inside that text (Fc_ValorTag on the slice; a slice may span lines).
#include <string>
#include <string_view>
#include <vector>

namespace kinds {

struct EventSlices {
    std::string_view batch;                // the text before the first retEvento
    std::vector<std::string_view> events;  // what stands inside each retEvento, in order
};

// Cuts answer into its batch part and its retEvento elements. A retEvento starts at
// "<retEvento>" or "<retEvento " (with attributes) and ends at the first "</retEvento>" after
// it; one left open at the end of the text is not given.
EventSlices sliceEvents(std::string_view answer);

// The bytes of the file at path, as they are. Throws EInOutError naming path when it cannot
// be read.
std::string readAnswerBytes(const std::string& path);

}  // namespace kinds
