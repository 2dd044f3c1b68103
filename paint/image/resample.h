// The resampling engine: nearest neighbour, or a separable filtered rescale
// (box, tent, cubic B-spline, Catmull-Rom, three-lobe Lanczos) of each of
// red, green and blue as an 8-bit channel, one horizontal and one vertical
// pass with weights computed once per output position.
#pragma once

#include "pictolimage.h"

#include <vector>

// Method 0, 7, 8, 9 nearest neighbour (pixel type kept); 1 box, 2 and 4
// B-spline, 3 tent, 5 Catmull-Rom, 6 Lanczos (24-bit result). A null image
// when memory runs out; a copy of the source for its own size or a size below 1.
PictolImage resample(const PictolImage &source, int w, int h, int method);

class CGenericFilter {
public:
    explicit CGenericFilter(double width) : width(width) {}
    virtual ~CGenericFilter() = default;
    virtual double evaluate(double x) const = 0;

    double width;  // support radius
};

class CBoxFilter : public CGenericFilter {
public:
    CBoxFilter() : CGenericFilter(0.5) {}
    double evaluate(double x) const override;
};

class CBilinearFilter : public CGenericFilter {
public:
    CBilinearFilter() : CGenericFilter(1) {}
    double evaluate(double x) const override;
};

class CBSplineFilter : public CGenericFilter {
public:
    CBSplineFilter() : CGenericFilter(2) {}
    double evaluate(double x) const override;
};

class CCatmullRomFilter : public CGenericFilter {
public:
    CCatmullRomFilter() : CGenericFilter(2) {}
    double evaluate(double x) const override;
};

class CLanczos3Filter : public CGenericFilter {
public:
    CLanczos3Filter() : CGenericFilter(3) {}
    double evaluate(double x) const override;
};

// The weights of one pass: for each output position u the source indices
// left(u) .. right(u) and their normalised weights.
class CContributionTable {
public:
    CContributionTable(const CGenericFilter *filter, int dstSize, int srcSize, double scale);
    int windowSize() const { return windowSize_; }
    int size() const { return dstSize_; }
    int left(int u) const { return left_[std::size_t(u)]; }
    int right(int u) const { return right_[std::size_t(u)]; }
    double weight(int u, int j) const { return weights_[std::size_t(u) * std::size_t(windowSize_) + std::size_t(j)]; }

private:
    int windowSize_ = 0;
    int dstSize_ = 0;
    std::vector<int> left_, right_;
    std::vector<double> weights_;
};

class CResizeEngine {
public:
    explicit CResizeEngine(const CGenericFilter *filter) : filter_(filter) {}
    virtual ~CResizeEngine() = default;

    // An 8-bit channel of dstW x dstH; a null image when memory runs out.
    PictolImage rescale(const PictolImage &channel, int srcW, int srcH, int dstW, int dstH) const;
    void horizontalPass(const PictolImage &src, int srcW, int srcH, PictolImage &dst, int dstW,
                        int dstH) const;
    void verticalPass(const PictolImage &src, int srcW, int srcH, PictolImage &dst, int dstW,
                      int dstH) const;

private:
    const CGenericFilter *filter_;  // not owned
};
