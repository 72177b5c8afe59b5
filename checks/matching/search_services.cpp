/*
 * Fills the matching services table with the addresses of the global picture search, bar code and
 * colour replacement functions; until registerSearchServices has run, these entries hold whatever
 * the table started with.
 */
#include "checks/matching/search_services.h"

#include "checks/matching/code39.h"
#include "checks/matching/picture_search.h"
#include "checks/matching/replace_color.h"
#include "ui/services/matching_services.h"

namespace q7n::matching {

void registerSearchServices() {
    auto& s = services::matchingServices();
    // The leading :: picks the global functions, because a plain name would be looked up in
    // q7n::matching first.
    s.FindObjNew = ::FindObjNew;
    s.ReadBarcode39 = ::ReadBarcode39;
    s.PicMatchRank = ::PicMatchRank;
    s.PicMatchRankPlus = ::PicMatchRankPlus;
    s.NoVecFind16 = ::NoVecFind16;
    s.GetDiffWorld = ::GetDiffWorld;
    s.VectorBlackWorld = ::VectorBlackWorld;
    s.ReplaceObjColor = ::ReplaceObjColor;
    s.ReplaceMasterPicColor = ::ReplaceMasterPicColor;
    s.doPaintMaster = ::doPaintMaster;
    s.doPaintMasterAll = ::doPaintMasterAll;
    s.GetFlatNess = ::GetFlatNess;
    s.ReplaceMakeInsideRect = ::ReplaceMakeInsideRect;
    s.UpdateReplacePicture = ::UpdateReplacePicture;
}

} // namespace q7n::matching
