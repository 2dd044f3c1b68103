// The fabric as an XML document, the customer code lists written back and
// the fabric page's hook.
//
// The document (UTF-8, one element per line):
//   <Fabric file="shirt.qlf">
//     <Name>..</Name> <Code> <Design> <Variant> <Season> <Customer> <Type>
//     <Status> <Designer> <Notes> <CardName>
//     <Width raw="165" reed="160" inReed="170" unit="cm"/>
//     <Density warp="300" weft="250" unit="threads/10cm"/>
//     <Threads ends="6000" warpRepeat="3" weftRepeat="4"/>
//     <Weave ends="2" picks="2"/>
//     <Warp pattern="1A 1B 1C">ABC</Warp>
//     <Weft pattern="2a 2b">aabb</Weft>
//     <Colours>
//       <Colour letter="A" threads="1" red="230" green="40" blue="0">
//         <YarnCode/> <ColourCode/> <Name/> <YarnName/>
//       </Colour>
//     </Colours>
//   </Fabric>
#include "fabric/fabric_xml.h"
#include "fabric/small_imports.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_tables.h"
#include "colour/patterns.h"
#include "colour/yarns.h"
#include "fabric/fabric_state.h"
#include "shell/setupkeys.h"
#include "weave_editor/weave_state.h"

// This pointer is a hook that starts out null, so whoever calls it has to test it first.
std::string (*fabricPageHtml)() = nullptr;

namespace {

bool putFabricXml(FILE *out, const std::string &s) { return std::fwrite(s.data(), 1, s.size(), out) == s.size(); }

// The length of the UTF-8 sequence at `s` (0 when it is not one).
size_t utf8Length(const unsigned char *s, size_t left) {
    // The lead byte alone tells the length: 0xC3 gives 2 and 0xE2 gives 3, while 0x80 to 0xC1
    // cannot begin a sequence and give 0.
    const unsigned char c = s[0];
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text is turned down here, before the loop could read
    // past it.
    if (n == 0 || n > left) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((s[i] & 0xC0) != 0x80) return 0;
    return n;
}

std::string textFabricXml(const char *t) { return t ? t : ""; }

// to_chars gives the shortest text that reads back as the same double and ignores the locale, so
// 165.0 becomes "165" and a fraction has a point in every language. The buffer is larger than any
// such text, so the error code needs no test.
std::string numberFabricXml(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Escapes the value itself, so callers hand over raw text; text escaped beforehand would be
// escaped twice. The name and the indent go out as they are.
std::string element(const char *name, const std::string &value, const char *indent = "  ") {
    if (value.empty()) return std::string(indent) + "<" + name + "/>\n";
    return std::string(indent) + "<" + name + ">" + xmlEscaped(value) + "</" + name + ">\n";
}

std::string attribute(const char *name, const std::string &value) {
    return std::string(" ") + name + "=\"" + xmlEscaped(value) + "\"";
}

// 0 to 24 give A to Y and 25 to 49 give a to y, so 24 is 'Y', 25 is 'a' and the letter Z is not
// used. Case alone therefore tells warp from weft.
char colourLetterFabricXml(int n) { return char(n < 25 ? 'A' + n : 'a' + n - 25); }

// Threads of each colour (warp 0..24, weft 25..49) in the two pattern repeats.
void threadsPerColour(int counts[50]) {
    // Adds to the counts it is given, so the caller has to zero the array first. Both the thread
    // count and the length of the sequence bound the loop, and colour numbers of 50 or more are
    // passed over because the tables indexed with them have 50 places here.
    for (int side = 0; side < 2; ++side) {
        const PatternRecord &p = patternRecords[side];
        for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
            if (p.sequence[size_t(i)] < 50) ++counts[p.sequence[size_t(i)]];
    }
}

// A warp sequence of 0, 1, 2 gives "ABC". Numbers of 50 or more are left out, so the text can be
// shorter than the thread count written beside it.
std::string sequenceLetters(int side) {
    const PatternRecord &p = patternRecords[side];
    std::string s;
    for (int i = 0; i < p.threadCount && size_t(i) < p.sequence.size(); ++i)
        if (p.sequence[size_t(i)] < 50) s += colourLetterFabricXml(p.sequence[size_t(i)]);
    return s;
}

std::string fabricFileNameFabricXml() {
    const std::string path = textFabricXml(setupPath(SK_PATH_FABRIC));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Null stands for a colour table that is not there; callers then write an empty name and zeros for
// the colour.
const ColorEntry *threadColourFabricXml(int n) { return ThreadColorTable ? &ThreadColorTable[n] : nullptr; }

// Opens the root element but does not close it: the caller writes the matching end tag after its
// entries. The DOCTYPE has to name the same root.
bool writeHead(FILE *out, const char *root) {
    return putFabricXml(out, std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ") + root + ">\n<" + root +
                        ">\n");
}

}  // namespace

std::string xmlEscaped(const std::string &in) {
    std::string out;
    out.reserve(in.size() + 16);
    const auto *s = reinterpret_cast<const unsigned char *>(in.data());
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = s[i];
        if (c >= 0x80) {
            // The choice is made byte by byte, so UTF-8 and Latin-1 may be mixed in one text. A
            // lone 0xFC before a plain letter fails the test and goes out as the two bytes C3 BC,
            // while C3 BC in the input is kept as one character.
            const size_t n = utf8Length(s + i, in.size() - i);
            if (n) {
                out.append(in, i, n);
                i += n;
            } else {
                appendUtf8(out, c);  // a Latin-1 byte
                ++i;
            }
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // A parser turns raw line ends and tabs inside an attribute value into spaces. Written as
        // references they survive, and this function serves attributes as well as element text.
        case '\n': out += "&#10;"; break;
        case '\r': out += "&#13;"; break;
        case '\t': out += "&#9;"; break;
        default:
            // XML 1.0 does not allow the remaining control characters even as references, so
            // dropping them keeps the document readable by a parser.
            if (c >= 0x20 && c != 0x7F) out += char(c);
            break;
        }
        ++i;
    }
    return out;
}

std::string xmlFolder() {
    const std::string path = textFabricXml(setupPath(SK_PATH_XML));
    struct stat st;
    // Only a folder that exists is taken whole. "/a/b/list.xml" gives "/a/b", and so does the
    // existing folder "/a/b/"; a folder that does not exist is treated like a file name and gives
    // its parent. An unset path ends up as ".".
    if (!path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // The size test keeps "/" from being cut down to an empty path.
        if (path.size() > 1 && path.back() == '/') return path.substr(0, path.size() - 1);
        return path;
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The whole document is put together in memory and handed over in one write. The stream is neither
// flushed nor closed here, so true means only that stdio took all the bytes.
bool writeFabricXml(FILE *out) {
    const FabricProperties &f = fabricProperties;
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Fabric" + attribute("file", fabricFileNameFabricXml()) + ">\n";
    const std::pair<const char *, const std::string *> fields[] = {
        {"Name", &f.fabricName}, {"Code", &f.fabricCode}, {"Design", &f.design},     {"Variant", &f.variant},
        {"Season", &f.season},   {"Customer", &f.customer}, {"Type", &f.type},       {"Status", &f.status},
        {"Designer", &f.designer}, {"Notes", &f.notes},   {"CardName", &f.cardName},
    };
    // Empty fields are written too, as empty elements, so a reader finds the same eleven names in
    // the same order in every document.
    for (const auto &[name, value] : fields) t += element(name, *value);
    t += "  <Width" + attribute("raw", numberFabricXml(f.rawWidth)) + attribute("reed", numberFabricXml(f.reedWidth)) +
         attribute("inReed", numberFabricXml(f.widthInReed)) + attribute("unit", "cm") + "/>\n";
    t += "  <Density" + attribute("warp", numberFabricXml(double(f.warpDensity))) +
         attribute("weft", numberFabricXml(double(f.weftDensity))) + attribute("unit", "threads/10cm") + "/>\n";
    t += "  <Threads" + attribute("ends", std::to_string(f.totalWarpThreads)) +
         attribute("warpRepeat", std::to_string(patternRecords[0].threadCount)) +
         attribute("weftRepeat", std::to_string(patternRecords[1].threadCount)) + "/>\n";
    t += "  <Weave" + attribute("ends", std::to_string(weaveState.ends)) +
         attribute("picks", std::to_string(weaveState.picks)) + "/>\n";
    const char *sides[2] = {"Warp", "Weft"};
    for (int side = 0; side < 2; ++side)
        t += std::string("  <") + sides[side] + attribute("pattern", patternFieldText(side)) + ">" +
             xmlEscaped(sequenceLetters(side)) + "</" + sides[side] + ">\n";
    int counts[50] = {};
    threadsPerColour(counts);
    t += "  <Colours>\n";
    for (int n = 0; n < 50; ++n) {
        // Only colours that occur in a repeat get an element. Warp "ABC" with weft "aabb" gives
        // five: A, B and C with 1 thread each, a and b with 2 each.
        if (!counts[n]) continue;
        const ColorEntry *c = threadColourFabricXml(n);
        const YarnRecord &y = yarnTable[n];
        t += "    <Colour" + attribute("letter", std::string(1, colourLetterFabricXml(n))) +
             attribute("threads", std::to_string(counts[n])) + attribute("red", std::to_string(c ? c->screenR : 0)) +
             attribute("green", std::to_string(c ? c->screenG : 0)) +
             attribute("blue", std::to_string(c ? c->screenB : 0)) + ">\n";
        t += element("YarnCode", textFabricXml(y.code), "      ");
        t += element("ColourCode", textFabricXml(y.colorCode), "      ");
        t += element("Name", textFabricXml(c ? c->name : nullptr), "      ");
        t += element("YarnName", textFabricXml(y.name), "      ");
        t += "    </Colour>\n";
    }
    t += "  </Colours>\n</Fabric>\n";
    return putFabricXml(out, t);
}

// The name doubles as the root element of the list. Null is what makes writeCodeListXml refuse a
// type before it has written anything.
const char *codeListNameOfType(int type) {
    switch (type) {
    case 48:
    case 58: return "VelmorYarnColorImport";
    case 49: return "VelmorYarnImport";
    case 50: return "VelmorWarpImport";
    default: return nullptr;
    }
}

bool writeCodeListXml(FILE *out, int type) {
    const char *root = codeListNameOfType(type);
    if (!root) return false;
    std::vector<std::pair<std::string, std::string>> entries;
    std::set<std::string> seen;
    // The set finds repeats while the vector keeps the order of arrival. When a code comes twice
    // the first name stays, and entries without a code are left out.
    auto add = [&](const std::string &code, const std::string &name) {
        if (code.empty() || !seen.insert(code).second) return;
        entries.emplace_back(code, name);
    };
    if (type == 50) {
        const FabricProperties &f = fabricProperties;
        // Both warp codes carry the same pattern text. If the two codes are equal, only one entry
        // remains.
        add(f.warpCode, patternFieldText(0));
        add(f.warp2Code, patternFieldText(0));
    } else {
        int counts[50] = {};
        threadsPerColour(counts);
        for (int n = 0; n < 50; ++n) {
            if (!counts[n]) continue;
            const YarnRecord &y = yarnTable[n];
            const ColorEntry *c = threadColourFabricXml(n);
            if (type == 49) {
                add(textFabricXml(y.code), textFabricXml(y.name));
            } else {
                // The name in the colour table goes before the one in the yarn record, which is
                // used when the table is missing or its name is empty.
                const std::string name = c && c->name && *c->name ? textFabricXml(c->name) : textFabricXml(y.colorName);
                add(textFabricXml(y.colorCode), name);
            }
        }
    }
    std::string t;
    for (const auto &[code, name] : entries)
        t += "<Value><Code>" + xmlEscaped(code) + "</Code><Name>" + xmlEscaped(name) + "</Name></Value>\n";
    t += std::string("</") + root + ">\n";
    // The entries are not written once the head has failed. With no entries the result is still a
    // well-formed document with an empty root.
    return writeHead(out, root) && putFabricXml(out, t);
}
