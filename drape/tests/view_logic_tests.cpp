// The image view's rules without X: zoom items, zoom in and out, the
// relayout's scroll value, strip splits and the forked strip renderer, the
// offsets, the numeric field table, the mode stack and the control table.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "drape/configuration.h"
#include "drape/view_logic.h"
#include "drape_engine/drape_view.h"

// Checks pure functions that take plain numbers and return item numbers, scroll values, row counts
// or limits, mostly by looping over tables of inputs and expected results. A zoom item is
// translated to its code before comparison, and a negative item means that no step exists. The
// strip tests go further: a generated picture is rendered through a small buffer, a callback
// gathers the strips into one frame, and frames made with and without a child process must be
// equal. That part needs System V shared memory and real forks, and it replaces the fork function
// for a while, so the replacement has to be cleared again.
TEST(DrapeZoom, ItemsCodesAndSteps)
{
    EXPECT_EQ(drapeZoomCodeOfItem(0), 0);
    // Items 1 to 9 are the reductions: item 1 gives -10 and item 9 gives -2. Items 10 to 19
    // continue with 1 to 10, so no item has the code -1 and one step out from 1 lands on -2.
    for (int k = 1; k <= 9; k++) EXPECT_EQ(drapeZoomCodeOfItem(k), k - 11) << k;
    for (int k = 10; k <= 19; k++) EXPECT_EQ(drapeZoomCodeOfItem(k), k - 9) << k;
    struct {
        int code, in, out;  // the code zoom in and zoom out lead to; 99: nothing
    } steps[] = {{1, 2, -2}, {-2, 1, -3}, {10, 99, 9}, {-10, -9, 99}, {-9, -8, -10}, {9, 10, 8}, {5, 6, 4}};
    for (auto &s : steps) {
        int in = drapeZoomInItem(s.code), out = drapeZoomOutItem(s.code);
        EXPECT_EQ(in < 0 ? 99 : drapeZoomCodeOfItem(in), s.in) << s.code;
        EXPECT_EQ(out < 0 ? 99 : drapeZoomCodeOfItem(out), s.out) << s.code;
    }
    // Key "0" selects item 19.
    EXPECT_EQ(drapeZoomCodeOfItem(19), 10);
}

// From fit, zoom out goes to the next reduction below the fitted size and
// zoom in to the next step above it.
TEST(DrapeZoom, StepsFromFitLeaveTheFittedSizeTheRightWay)
{
    // A positive code n is a factor of n and a negative one is 1/n. For 0.34 the neighbours are
    // 1/2 and 1/3 (0.333), hence -2 and -3. Factors very near a step count as that step: 0.9995
    // behaves like 1.0, and 2.0001 zooms out to 1, not to 2.
    struct {
        double factor;
        int in, out;  // codes; 99: nothing
    } cases[] = {
        {0.89, 1, -2},   {1.0, 2, -2},     {0.9995, 2, -2},  {1.5, 2, 1},   {0.5, 1, -3},  {0.34, -2, -3},
        {0.3, -3, -4},    {0.12, -8, -9},   {0.1, -9, 99},    {0.05, -10, 99}, {9.5, 10, 9}, {10.0, 99, 9},
        {12.0, 99, 10},  {2.0001, 3, 1},
    };
    for (auto &c : cases) {
        int in = drapeZoomItemFromFit(c.factor, true), out = drapeZoomItemFromFit(c.factor, false);
        EXPECT_EQ(in < 0 ? 99 : drapeZoomCodeOfItem(in), c.in) << c.factor;
        EXPECT_EQ(out < 0 ? 99 : drapeZoomCodeOfItem(out), c.out) << c.factor;
    }
    // A factor of zero or below has no neighbouring step, so both directions answer -1.
    EXPECT_EQ(drapeZoomItemFromFit(0.0, true), -1);
    EXPECT_EQ(drapeZoomItemFromFit(-1.0, false), -1);
}

// "+" in fit mode goes to code 2 (item 11) from any fitted size below 2.
TEST(DrapeZoom, PlusFromFitGoesToCodeTwo)
{
    // This differs from the ordinary zoom in from fit, which leads from 0.5 to code 1. From 2.0
    // upwards the next whole step follows, 4.5 giving 5, and beyond 10 there is none.
    for (double f : {0.05, 0.5, 0.89, 1.0, 1.5, 1.99})
        EXPECT_EQ(drapeZoomCodeOfItem(drapePlusItemFromFit(f)), 2) << f;
    EXPECT_EQ(drapeZoomCodeOfItem(drapePlusItemFromFit(2.0)), 3);
    EXPECT_EQ(drapeZoomCodeOfItem(drapePlusItemFromFit(4.5)), 5);
    EXPECT_EQ(drapePlusItemFromFit(12.0), -1);
    EXPECT_EQ(drapePlusItemFromFit(0.0), -1);
}

TEST(DrapeZoom, RelayoutKeepsThePointUnderThePointer)
{
    // The picture point under the pointer is value + pointer; it is scaled by now / before, and
    // the pointer is taken off again. The result is kept between 0 and maximum - slider. With
    // equal factors the scaling must be skipped: (47 + 171) / 3 truncates to 72, and 72 x 3 - 171
    // would give 45 instead of 47.
    struct {
        int value, pointer;
        double now, before;
        int maximum, slider, want;
    } cases[] = {
        {300, 100, 2, 1, 4000, 500, 700},     // (300 + 100) x 2 - 100
        {300, 100, 2, 1, 1000, 500, 500},     // limited by maximum - slider
        {10, 100, 0.5, 1, 4000, 500, 0},      // not below 0
        {300, 100, 2, 1, 500, 500, 0},        // everything visible
        {300, 100, 2, 1, 400, 500, 0},
        {700, 100, 1, 2, 4000, 500, 300},     // and back
        {90, 10, 1.0 / 3, 0.5, 4000, 50, 56}, // (90 + 10) x 1/3 = 33 (truncated) / 0.5 = 66 - 10
        {47, 171, 1.0 / 3, 1.0 / 3, 600, 530, 47}, // no change: no truncation moves it back
        {76, 241, 1.0 / 3, 1.0 / 3, 800, 740, 60}, // but limited
    };
    for (auto &c : cases)
        EXPECT_EQ(drapeRelayoutScroll(c.value, c.pointer, c.now, c.before, c.maximum, c.slider), c.want)
            << c.value << " " << c.now << "/" << c.before;
}

TEST(DrapeStrips, Splits)
{
    // A split needs two processors, shared memory and enough pixels: 500 x 9 stays whole, 2501 x 2
    // is divided. The parent takes the odd row, so 9 rows become 5 and 4, and a single row leaves
    // the child nothing.
    struct {
        int w, h, processors;
        bool shm;
        int parent, child;
    } cases[] = {
        {20, 512, 2, true, 256, 256}, {600, 9, 2, true, 5, 4},   {600, 9, 1, true, 9, 0},
        {600, 9, 2, false, 9, 0},     {600, 10, 2, true, 5, 5},  {5000, 1, 8, true, 1, 0},  // 5000 pixels
        {500, 9, 2, true, 9, 0},      // 4500 pixels: not split
        {5001, 1, 8, true, 1, 0},     {2501, 2, 2, true, 1, 1},
    };
    for (auto &c : cases) {
        DrapeStripSplit s = drapeStripSplit(c.w, c.h, c.processors, c.shm);
        EXPECT_EQ(s.parentRows, c.parent) << c.w << "x" << c.h;
        EXPECT_EQ(s.childRows, c.child) << c.w << "x" << c.h;
    }
}

namespace {

// Owns a shared memory attachment for the strip renderer. A forked child's writes to ordinary
// memory would stay in its own copy and never reach the parent.
struct Segment {
    int id = -1;
    unsigned char *pixels = nullptr;
    explicit Segment(size_t size)
    {
        id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id >= 0) {
            pixels = static_cast<unsigned char *>(shmat(id, nullptr, 0));
            // Marking the segment for removal while it is attached keeps it usable until the last
            // detach, so it does not outlive the processes even if a test aborts.
            shmctl(id, IPC_RMID, nullptr);
        }
    }
    ~Segment()
    {
        if (pixels) shmdt(pixels);
    }
};

struct Frame {
    int w = 300, h = 200;
    std::vector<unsigned char> picture;
    Frame() : picture(static_cast<size_t>(300) * 200 * 3)
    {
        // A picture row has 900 bytes, so i / 900 is the row number. Successive rows differ by
        // 6301, which is 157 modulo 256; as that is odd, no two of the 200 rows are equal and a
        // misplaced row shows. Without the term the rows would repeat every 64.
        for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<unsigned char>(i * 7 + i / 900);
    }
};

// Copies each finished strip out of the target, as the program puts it on
// the screen.
struct Collector {
    const DrapeRenderTarget *target;
    std::vector<uint32_t> frame;
    int width;
    static void done(void *c, int dx, int dy, int w, int rows)
    {
        auto *self = static_cast<Collector *>(c);
        // Rows are copied one at a time because the target's rows are longer than the frame's.
        // Each strip begins at the target's first row, while dy gives its place in the frame, so
        // the copy must happen before the next strip overwrites the buffer.
        for (int r = 0; r < rows; r++)
            std::memcpy(self->frame.data() + static_cast<size_t>(dy + r) * self->width + dx,
                        self->target->pixels + static_cast<size_t>(r) * self->target->bytesPerRow, w * 4);
    }
};

std::vector<uint32_t> renderFrame(const Frame &f, unsigned char *pixels, int processors, bool shm, int *forks,
                                  double zoom = 2)
{
    // The buffer holds 40 rows of 200 four-byte pixels, so the 90 rows asked for below need at
    // least three strips. A full strip of 150 x 40 = 6000 pixels is large enough to be split.
    DrapeRenderTarget target{pixels, 200 * 4, 4, 200, 40};
    int ow = static_cast<int>(f.w * zoom), oh = static_cast<int>(f.h * zoom);
    DrapeRenderSource source{f.picture.data(), f.w, f.h, oh, zoom, 1000, 1000};
    Collector c{&target, std::vector<uint32_t>(static_cast<size_t>(150) * 90), 150};
    int n = drapeRenderRect(target, source, 7, 11, 150, 90, processors, shm, Collector::done, &c);
    if (forks) *forks = n;
    (void)ow;
    return c.frame;
}

// Acts like a fork refused for lack of resources: errno is set and no child exists.
int failingFork()
{
    errno = EAGAIN;
    return -1;
}

}  // namespace

TEST(DrapeStrips, ForkedHalvesLeaveOtherChildrenAloneAndFailuresRenderWhole)
{
    Frame f;
    Segment seg(200 * 4 * 40);
    ASSERT_TRUE(seg.pixels);
    std::vector<unsigned char> plain(200 * 4 * 40);
    int forks = -1;
    // The reference frame comes from one process and ordinary memory; the later frames are
    // compared with it.
    std::vector<uint32_t> want = renderFrame(f, plain.data(), 1, false, &forks);
    EXPECT_EQ(forks, 0);

    // A child of our own, standing for an icon maker: finished, not reaped.
    pid_t other = fork();
    ASSERT_GE(other, 0);
    // _exit skips the exit handlers and buffered output that the child inherited from the test
    // program.
    if (other == 0) _exit(3);
    // Gives the child time to finish, so that a wait for any child during the rendering would find
    // it and take it.
    usleep(50000);
    std::vector<uint32_t> split = renderFrame(f, seg.pixels, 2, true, &forks);
    EXPECT_GT(forks, 0);
    EXPECT_EQ(split, want);
    int status = 0;
    // WNOHANG returns the pid only while the finished child is still unreaped; otherwise the call
    // fails with -1.
    EXPECT_EQ(waitpid(other, &status, WNOHANG), other) << "the strip's wait reaped another child";
    EXPECT_EQ(WEXITSTATUS(status), 3);

    // Without shared memory or with one processor nothing is forked.
    renderFrame(f, seg.pixels, 1, true, &forks);
    EXPECT_EQ(forks, 0);
    renderFrame(f, seg.pixels, 4, false, &forks);
    EXPECT_EQ(forks, 0);

    // A failed fork: the message, and the parent renders the whole strip.
    setDrapeStripFork(failingFork);
    testing::internal::CaptureStderr();
    std::vector<uint32_t> failed = renderFrame(f, seg.pixels, 2, true, &forks);
    std::string err = testing::internal::GetCapturedStderr();
    // The replacement is global, so it is cleared before the checks and cannot affect later
    // rendering.
    setDrapeStripFork(nullptr);
    EXPECT_EQ(forks, 0);
    EXPECT_EQ(failed, want);
    EXPECT_NE(err.find("The fork failed!"), std::string::npos) << err;
}

TEST(DrapeOffsets, SwitchedOnAndForNewModels)
{
    // Both pairs hold the same scaled offsets, truncated: 45 x 0.5 = 22.5 gives 22, and 70 x 0.37
    // = 25.9 gives 25.
    struct {
        int gx, gy;
        double zoom;
        int want[4];
    } cases[] = {
        {70, 40, 1, {70, 40, 70, 40}},
        {70, 40, 3, {210, 120, 210, 120}},
        {70, 45, 0.5, {35, 22, 35, 22}},
        {70, 40, 0.37, {25, 14, 25, 14}},
        {0, 0, 10, {0, 0, 0, 0}},
    };
    for (auto &c : cases) {
        int o[4];
        drapeImageOffsets(c.gx, c.gy, c.zoom, o);
        EXPECT_EQ(std::vector<int>(o, o + 4), std::vector<int>(c.want, c.want + 4)) << c.zoom;
    }
    // The values fit a tenth of width plus height: 700 / 10 = 70, 2 / 10 truncates to 0, and 6000
    // is limited to 5000.
    EXPECT_EQ(drapeModelOffset(30000, 30000), 5000);
    EXPECT_EQ(drapeModelOffset(400, 300), 70);
    EXPECT_EQ(drapeModelOffset(1, 1), 0);
}

TEST(DrapeFields, RangesColumnsAndLabels)
{
    // The column count is the number of digits of the maximum, plus one for the sign when the
    // minimum is negative: -360 to 360 needs 3 + 1 = 4.
    struct {
        int n, min, max, columns;
    } cases[] = {
        {1, 1, 30, 2},   {2, 2, 12, 2},     {3, 1, 99999, 5}, {4, 1, 1000, 4},  {5, -360, 360, 4},
        {6, 30, 200, 3}, {7, 0, 5000, 4},   {8, 0, 5000, 4},  {9, 0, 100, 3},   {10, 0, 255, 3},
        {11, 8, 999, 3}, {12, 0, 65000, 5}, {23, 0, 65000, 5}, {24, 5, 30, 2},
    };
    for (auto &c : cases) {
        const DrapeFieldSpec *s = drapeFieldSpec(c.n);
        ASSERT_TRUE(s) << c.n;
        EXPECT_EQ(s->minimum, c.min) << c.n;
        EXPECT_EQ(s->maximum, c.max) << c.n;
        EXPECT_EQ(drapeFieldColumns(s->minimum, s->maximum), c.columns) << c.n;
    }
    EXPECT_EQ(drapeFieldSpec(0), nullptr);
    EXPECT_EQ(drapeFieldSpec(25), nullptr);
    // A ten-digit maximum falls back to 5 columns, while nine digits and a sign still count as 10.
    EXPECT_EQ(drapeFieldColumns(0, 2000000000), 5);
    EXPECT_EQ(drapeFieldColumns(-5, 999999999), 10);
    char b[256];
    // Each label is copied into a string at once, because the next call is handed the same buffer.
    EXPECT_EQ(std::string(drapeFieldLabel(24, b, sizeof b)), std::string(drapeMessage(317)) + " (mm)");
    EXPECT_EQ(std::string(drapeFieldLabel(12, b, sizeof b)), "X");
    EXPECT_EQ(std::string(drapeFieldLabel(23, b, sizeof b)), "Y");
    EXPECT_EQ(std::string(drapeFieldLabel(7, b, sizeof b)), drapeMessage(1075));
}

TEST(DrapeModes, StackPushPopAndOverflow)
{
    DrapeModeStack s;
    s.reset(NoModel);
    EXPECT_EQ(s.pop(), NoModel);  // empty: the base value
    EXPECT_EQ(s.top, 0);
    s.reset(EditRegions);
    EXPECT_EQ(s.pop(), EditRegions);
    // Twenty pushes fill the stack. The remainder keeps the values within the modes 0 to 9.
    for (int i = 0; i < 20; i++) EXPECT_TRUE(s.push(i % 10));
    testing::internal::CaptureStdout();
    // The refused push must leave the contents alone, so the pops below return the twenty values
    // in reverse and then the base value.
    EXPECT_FALSE(s.push(Measure));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "State counter is too big!\n");
    EXPECT_EQ(s.top, 20);
    EXPECT_EQ(s.pop(), 19 % 10);
    for (int i = 18; i >= 0; i--) EXPECT_EQ(s.pop(), i % 10);
    EXPECT_EQ(s.pop(), EditRegions);
}

TEST(DrapeModes, ControlTableAndViewModeCorrections)
{
    // Rows of the table: id, then modes 0..9 (2: "lim", -1: left alone).
    struct {
        int id;
        int s[10];
    } rows[] = {
        {58, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},    {59, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0}},
        {62, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},    {63, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0}},
        {64, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0}},    {65, {0, 2, 0, 0, 2, 0, 0, 0, 0, 0}},
        {66, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0}},    {67, {0, 0, 0, 0, 1, 0, -1, -1, 0, 1}},
        {77, {1, 1, 1, 1, 1, 1, 0, 0, 1, 1}},    {79, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
        {80, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},    {95, {1, 1, 0, 0, 1, 0, 0, 0, 0, 1}},
        {104, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},   {105, {0, 0, 0, 0, 1, 0, 1, 1, 1, 1}},
    };
    // 498 and 499 lie on either side of the limit: 498 + 1 is below 500 and enables the "lim"
    // controls, 499 + 1 is not.
    for (int regions : {0, 498, 499})
        for (auto &r : rows)
            for (int m = 0; m < 10; m++) {
                int want = r.s[m] == 2 ? (regions + 1 < 500 ? 1 : 0) : r.s[m];
                EXPECT_EQ(drapeModeSensitivity(r.id, m, regions), want) << r.id << " mode " << m << " " << regions;
            }
    // An id outside the table gives -2, which keeps it apart from the -1 of a control left alone.
    EXPECT_EQ(drapeModeSensitivity(60, 4, 0), -2);
    int named = 0;
    // The id list ends with a negative number. Comparing its length with the rows makes a control
    // added to the list fail here until it has a row.
    for (const int *id = kDrapeModeControlIds; *id >= 0; id++) named++;
    EXPECT_EQ(named, static_cast<int>(sizeof rows / sizeof rows[0]));

    // View mode before -> after, per interaction mode.
    struct {
        int mode, before, after;
    } views[] = {
        {DrawPolygon, 0, 1}, {DrawPolygon, 3, 2}, {DrawPolygon, 4, 4}, {NewFlood, 0, 1}, {EditFlood, 3, 2},
        {EditRegions, 0, 1}, {EditRegions, 3, 3}, {EditGrid, 0, 2},    {EditGrid, 3, 2}, {EditGrid, 1, 1},
        {Measure, 3, 2},     {Measure, 5, 5},     {NoRegions, 0, 0},   {DrawVector, 0, 0}, {Locked, 0, 0},
    };
    // Only certain view modes are replaced, and the choice depends on the interaction mode: 3
    // becomes 2 for DrawPolygon but stays 3 for EditRegions.
    for (auto &v : views) EXPECT_EQ(drapeModeViewMode(v.mode, v.before), v.after) << v.mode << " " << v.before;
}
