#include "sim/demo/third_table.h"

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace q7n::sim::demo {

namespace {

constexpr ObjectFamily kFamilies[kThirdFamilies] = {
    ObjectFamily::Chip,        ObjectFamily::IcLeads,     ObjectFamily::LeadGap,   ObjectFamily::SolderBridge,
    ObjectFamily::Fillet,      ObjectFamily::Ocr,         ObjectFamily::Code,      ObjectFamily::Histogram,
    ObjectFamily::LearnedDiff, ObjectFamily::ThroughHole, ObjectFamily::SolderBall};

int indexOf(ObjectFamily f) {
    for (int i = 0; i < kThirdFamilies; ++i)
        if (kFamilies[i] == f) return i;
    return -1;
}

int familyNamed(const std::string& name) {
    for (int i = 0; i < kThirdFamilies; ++i)
        if (name == objectFamilyName(kFamilies[i])) return i;
    return -1;
}

// The family of an object kind as the NG place line names it; -1 for a kind it leaves unnamed.
int familyOfKind(const std::string& kind) {
    // The IC object's kind has no tag; the line names it by its number.
    static const std::map<std::string, ObjectFamily> kinds = {
        {"CHIP", ObjectFamily::Chip},         {"26", ObjectFamily::IcLeads},
        {"ICGAP", ObjectFamily::LeadGap},     {"OCR", ObjectFamily::Ocr},
        {"SBRG", ObjectFamily::SolderBridge}, {"BCDM", ObjectFamily::Code},
        {"HISTs", ObjectFamily::Histogram},   {"EP", ObjectFamily::LearnedDiff},
        {"31", ObjectFamily::ThroughHole},    {"SLBL", ObjectFamily::SolderBall}};
    const auto it = kinds.find(kind);
    return it == kinds.end() ? -1 : indexOf(it->second);
}

// Whether a family's kind had a tag when the line named kinds by tags alone: older runs left the IC
// object's unnamed.
bool namedKindFamily(int family) {
    for (const char* k : {"CHIP", "ICGAP", "OCR", "SBRG", "BCDM", "HISTs", "EP", "SLBL"})
        if (familyOfKind(k) == family) return true;
    return false;
}

// A word "key=value" of an NG place line; the name runs to the end of the line.
std::string field(const std::string& line, const std::string& key) {
    const std::string marker = " " + key + "=";
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t from = at + marker.size();
    if (key == "name") return line.substr(from);
    return line.substr(from, line.find(' ', from) - from);
}

} // namespace

ThirdTally tallyThirdRun(std::istream& objects, std::istream& faults, std::istream& run) {
    ThirdTally tally{};
    std::map<std::string, std::set<int>> familiesOf; // part name -> families framed on it
    std::string line;
    while (std::getline(objects, line)) {
        std::istringstream words(line);
        std::string family, part;
        if (!(words >> family >> part)) continue;
        const int f = familyNamed(family);
        if (f < 0) continue;
        ++tally[std::size_t(f)].objects;
        familiesOf[part].insert(f);
    }
    std::map<std::string, int> faultOf; // part name -> the family that should call its fault
    while (std::getline(faults, line)) {
        std::istringstream words(line);
        std::string part, x, y, kind, family;
        if (!(words >> part >> x >> y >> kind >> family)) continue;
        const int f = familyNamed(family);
        if (f < 0) continue;
        faultOf[part] = f;
        ++tally[std::size_t(f)].seeded;
    }
    std::set<std::string> caught;
    while (std::getline(run, line)) {
        if (line.rfind("NG place ", 0) != 0) continue;
        const std::string part = field(line, "name");
        int f = familyOfKind(field(line, "kind"));
        if (f < 0) {
            std::vector<int> unnamed;
            for (int g : familiesOf[part])
                if (!namedKindFamily(g)) unnamed.push_back(g);
            if (unnamed.size() != 1) continue;
            f = unnamed.front();
        }
        FamilyTally& t = tally[std::size_t(f)];
        ++t.places;
        const auto fault = faultOf.find(part);
        if (fault == faultOf.end())
            ++t.falseCalls;
        else if (fault->second == f && caught.insert(part).second)
            ++t.caught;
    }
    return tally;
}

std::string thirdTableText(const ThirdTally& tally) {
    std::string out =
        "per family: faults caught of seeded, false calls (NG places on parts without a fault)\n";
    for (int i = 0; i < kThirdFamilies; ++i) {
        const FamilyTally& t = tally[std::size_t(i)];
        if (t.objects == 0 && t.seeded == 0 && t.places == 0) continue;
        char line[160];
        std::snprintf(line, sizeof line, "  %-14s caught %d of %d  false calls %d\n",
                      objectFamilyName(kFamilies[i]), t.caught, t.seeded, t.falseCalls);
        out += line;
    }
    return out;
}

} // namespace q7n::sim::demo
