// The picture-analysis blocks, their comparison and the candidate search's thread.
#include "teach/candidacy_search.h"

namespace q7n::teach {

CandidacySearch::~CandidacySearch() {
    stopCandidaryThread();
}

void CandidacySearch::getCandidacy(std::vector<PicAnalysisBlock>, SInt16, SInt16) {}

short CandidacySearch::stopCandidaryThread() {
    return 1;
}

bool CandidacySearch::running() const {
    return false;
}

CandidacySearch& candidacySearch() {
    static CandidacySearch search;
    return search;
}

std::vector<PicAnalysisBlock> makeObjPicParamFromObjWorld(OBJ**) {
    return {};
}

short replaceObj_formStamp(OBJ**, const StampCandidate*, bool) {
    return 0;
}

} // namespace q7n::teach
