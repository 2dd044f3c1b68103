// Which thread a sample of the simulated cloth shows: the cell's warp end or
// pick, one of the four neighbouring threads, or none (a gap), with the shade
// variant of the float end it lies on. Integer only; the neighbourhood of the
// cell is cached between samples of the same crossing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct BitMatrix;

// Codes: 32 marks a pick, 8 the cell's own thread, 16 the previous and 4 the
// next neighbour; the low two bits are the variant (0 flat, 1 left end of a
// pick / upper end of a warp end, 2 the other end). 0 is a gap.
enum SampleCode : int {
    kCodeGap = 0,
    kCodeEnd = 8,
    kCodePrevEnd = 16,
    kCodeNextEnd = 4,
    kCodePick = 40,
    kCodePrevPick = 48,
    kCodeNextPick = 36,
};

// Where the decision reads the weave, the float positions, the cut masks and
// the thread thicknesses. Cells are addressed through the wrapping cell
// tables of the render set-up: column c at byte columnByte[c] under mask
// columnMask[c] (valid from c = -1), row r at rowOffset[r + 1] (valid from
// r = -1).
struct DecisionSources {
    const uint8_t *weave = nullptr;
    int bytesPerRow = 0;
    const uint8_t *columnMask = nullptr;
    const int32_t *columnByte = nullptr;
    const int32_t *rowOffset = nullptr;
    const uint8_t *floatTable = nullptr;  // picks x ends, row-major
    int floatEnds = 0;
    const BitMatrix *cutMask[2] = {nullptr, nullptr};  // warp, weft
    const uint8_t *thickness[2] = {nullptr, nullptr};  // per thread index
    int threads[2] = {0, 0};                           // threads of the extent per side
    bool cutFloats = false;
    int cutType = 0;  // bit 0 warp, bit 1 weft
    bool floatShading = false;
};

// The sources as the program holds them now (render set-up tables, float
// table, cut masks, thread pixel tables and the fabric's cut settings).
DecisionSources currentDecisionSources(bool floatShading);

class SampleDecision {
public:
    // endsCached: ends whose neighbourhoods are kept, 4 picks each (a power
    // of two from 4 to 1024; the renderer keeps about a row's worth).
    explicit SampleDecision(const DecisionSources &sources, int endsCached = 4);
    SampleDecision(const SampleDecision &) = delete;
    SampleDecision &operator=(const SampleDecision &) = delete;

    // The decision for one sample from its two entries and overlap words.
    int decide(uint32_t warpEntry, uint32_t warpOverlap, uint32_t weftEntry, uint32_t weftOverlap);
    // The yarn of the chosen thread is absent: remove it from the sample and
    // decide again. A dropped thread cannot come back in the same sample; the
    // sixth decision of a sample is a gap.
    int drop(int code);
    // The shade variant from the float position of the shown thread's cell
    // (float shading only; other codes come back unchanged).
    int finalVariant(int code) const;

    // Neighbourhood of the last sample (tests).
    struct Neighbourhood {
        bool S, L, R, D, U, DL, DR, UL, UR;
        bool prevEndOnTop, nextEndOnTop, prevPickOnTop, nextPickOnTop;
        int8_t cutPick[3];  // picks r - 1, r, r + 1 at end e
        int8_t cutEnd[3];   // ends e - 1, e, e + 1 at pick r
        uint8_t bc, bp, bn, ep, en;
        uint8_t cellByte[5];  // float bytes of (e, r), (e, r - 1), (e, r + 1), (e - 1, r), (e + 1, r)
        int twPrev, twNext, tf, tfPrev, tfNext, tw;
    };
    const Neighbourhood &neighbourhood() const { return *n_; }
    int neighbourhoodBuilds() const { return builds_; }

private:
    void buildNeighbourhood(Neighbourhood &n, uint32_t warpEntry, uint32_t weftEntry, uint32_t weftOverlap);
    int decideNow();
    int floatShadingComparison(int code) const;

    DecisionSources src_;
    // The neighbourhoods of the crossings seen last, by the low bits of end
    // (endMask_) and pick (two): a pixel's samples fall on a few
    // neighbouring crossings, and the next rows of samples meet the same
    // crossings again. Keys (end entry, pick entry) in their own array; a
    // neighbourhood is written before its key.
    std::vector<uint64_t> keys_;
    std::unique_ptr<Neighbourhood[]> hoods_;
    uint32_t endMask_ = 3;
    const Neighbourhood *n_ = &none_;
    Neighbourhood none_{};
    int builds_ = 0;
    // The sample: body and lane positions, overlap nibbles now and after the
    // cut clearing, the threads dropped so far.
    int wb_ = 0, fb_ = 0, wl_ = 0, fl_ = 0;
    int qp_ = 0, qn_ = 0, pp_ = 0, pn_ = 0;
    int qp0_ = 0, qn0_ = 0, pp0_ = 0, pn0_ = 0;
    unsigned dropped_ = 0;
    int drops_ = 0;
};

#include "simulation/render/sample_decision_inline.h"
