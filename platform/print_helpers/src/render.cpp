// The page through libgutenprint: the job's driver, ink, media, paper,
// resolution and adjustment values, the image at the job's resolution at the
// page offsets.
#include "render.h"

#include <gutenprint/gutenprint.h>

#include <algorithm>
#include <cstring>

namespace qhelpers {

namespace {

// Renders an assembled page through libgutenprint into an open stdio stream. renderPage picks the
// driver, applies the job's settings and runs the print; the library then calls back into this
// code, pulling pixels through the image functions and pushing printer data through writeOutput.
// Values the driver does not offer are reported on stderr and left at their defaults, while an
// unknown driver, a failed check or a failed print ends in false with a message. The callbacks
// reach their state through pointers to locals of renderPage, which must outlive the job.
struct Output {
    FILE *file;
    bool failed = false;
};

// The callback returns nothing, so a short write is remembered in the flag for renderPage to read
// at the end. After the first failure further output is dropped.
void writeOutput(void *data, const char *buffer, size_t bytes) {
    auto *o = static_cast<Output *>(data);
    if (!o->failed && fwrite(buffer, 1, bytes, o->file) != bytes) o->failed = true;
}

void writeError(void *, const char *buffer, size_t bytes) { fwrite(buffer, 1, bytes, stderr); }

struct ImageSource {
    const Page *page;
};

int imageWidth(stp_image_t *image) { return static_cast<ImageSource *>(image->rep)->page->width; }
int imageHeight(stp_image_t *image) { return static_cast<ImageSource *>(image->rep)->page->height; }

// Rows are tightly packed RGB: at width 100, row 2 starts at byte 600. The copy is cut to the
// caller's limit, and a row outside the page aborts the print.
stp_image_status_t imageRow(stp_image_t *image, unsigned char *data, size_t limit, int row) {
    const Page &p = *static_cast<ImageSource *>(image->rep)->page;
    if (row < 0 || row >= p.height) return STP_IMAGE_STATUS_ABORT;
    size_t bytes = std::min(limit, size_t(p.width) * 3);
    memcpy(data, p.rgb.data() + size_t(row) * size_t(p.width) * 3, bytes);
    return STP_IMAGE_STATUS_OK;
}

const char *appName(stp_image_t *) { return "Velmor"; }

// Sets a string-list parameter when the driver offers the value.
void setChoice(stp_vars_t *v, const char *name, const std::string &value) {
    if (value.empty()) return;
    stp_parameter_t d;
    stp_describe_parameter(v, name, &d);
    // The answer must be worked out before the description is destroyed, as the bounds belong to
    // it.
    bool offered = d.p_type == STP_PARAMETER_TYPE_STRING_LIST && d.bounds.str &&
                   stp_string_list_is_present(d.bounds.str, value.c_str());
    stp_parameter_description_destroy(&d);
    if (offered)
        stp_set_string_parameter(v, name, value.c_str());
    else
        fprintf(stderr, "%s: \"%s\" \"%s\" is not offered by driver \"%s\"; its default is used\n",
                "print helper", name, value.c_str(), stp_get_driver(v));
}

void setNumber(stp_vars_t *v, const char *name, double value) {
    stp_parameter_t d;
    stp_describe_parameter(v, name, &d);
    // Both bounds are inclusive, and a NaN fails the comparisons, so it leaves the default in
    // place too.
    bool offered = d.p_type == STP_PARAMETER_TYPE_DOUBLE && value >= d.bounds.dbl.lower && value <= d.bounds.dbl.upper;
    stp_parameter_description_destroy(&d);
    if (offered)
        stp_set_float_parameter(v, name, value);
    else
        fprintf(stderr, "%s: \"%s\" %g is not offered by driver \"%s\"; its default is used\n", "print helper",
                name, value, stp_get_driver(v));
}

// A string list without entries counts as not offered, since there would be nothing to choose
// from.
bool offersParameter(const stp_vars_t *v, const char *name) {
    stp_parameter_t d;
    stp_describe_parameter(v, name, &d);
    bool offered = d.p_type != STP_PARAMETER_TYPE_INVALID;
    if (offered && d.p_type == STP_PARAMETER_TYPE_STRING_LIST)
        offered = d.bounds.str && stp_string_list_count(d.bounds.str) > 0;
    stp_parameter_description_destroy(&d);
    return offered;
}

}  // namespace

bool renderPage(const JobHeader &h, const Page &page, FILE *out, std::string &error) {
    stp_init();
    const stp_printer_t *printer = stp_get_printer_by_driver(h.driver.c_str());
    if (!printer) {
        error = "the printer driver \"" + h.driver + "\" is not known";
        return false;
    }
    // Settings are made on a private copy, leaving the printer's shared defaults alone. From here
    // on every path must reach stp_vars_destroy below.
    stp_vars_t *v = stp_vars_create_copy(stp_printer_get_defaults(printer));
    stp_set_printer_defaults(v, printer);
    Output output{out};
    stp_set_outfunc(v, writeOutput);
    stp_set_outdata(v, &output);
    stp_set_errfunc(v, writeError);
    stp_set_errdata(v, nullptr);
    stp_set_string_parameter(v, "PrintingMode", "Color");
    stp_set_string_parameter(v, "InputImageType", "RGB");
    stp_set_string_parameter(v, "JobMode", "Job");
    setChoice(v, "InkType", h.ink);
    setChoice(v, "MediaType", h.media);
    // At 360 dpi a pixel is 0.2 points, so 1800 pixels span 360 points.
    double inches = 72.0 / h.dpi;  // points per pixel
    // Asked first so that a driver without page sizes does not cause a message about the paper;
    // the size test below then covers it.
    if (offersParameter(v, "PageSize")) setChoice(v, "PageSize", h.paper);
    stp_dimension_t mediaWidth = 0, mediaHeight = 0;
    stp_get_media_size(v, &mediaWidth, &mediaHeight);
    if (mediaWidth < 2 || mediaHeight < 2) {
        // No page size of its own: the page is the image.
        stp_set_page_width(v, page.width * inches);
        stp_set_page_height(v, page.height * inches);
    }
    setChoice(v, "Resolution", h.resolution);
    // The order must match the adjustments in JobHeader, as the loop pairs them by index.
    static const char *const kAdjustments[10] = {"CyanGamma",  "CyanDensity",  "MagentaGamma", "MagentaDensity",
                                                 "YellowGamma", "YellowDensity", "BlackGamma",   "BlackDensity",
                                                 "Density",     "Gamma"};
    for (int i = 0; i < 10; ++i) setNumber(v, kAdjustments[i], h.adjustments[i]);

    stp_dimension_t left, right, bottom, top;
    // Read only after the page size and resolution are set, since the printable area can depend on
    // them.
    stp_get_imageable_area(v, &left, &right, &bottom, &top);
    // An offset inside the unprintable margin is moved to its edge: at 360 dpi an offset of 45
    // pixels is 9 points, and a left edge of 18 wins.
    stp_set_left(v, std::max<stp_dimension_t>(left, h.offsetX * inches));
    stp_set_top(v, std::max<stp_dimension_t>(top, h.offsetY * inches));
    stp_set_width(v, page.width * inches);
    stp_set_height(v, page.height * inches);

    ImageSource source{&page};
    stp_image_t image{};
    image.width = imageWidth;
    image.height = imageHeight;
    image.get_row = imageRow;
    image.get_appname = appName;
    image.rep = &source;
    bool ok = stp_verify(v);
    if (!ok) error = "the driver refused the job's settings";
    if (ok) {
        // A failed start skips the print, but the job is ended either way.
        ok = stp_start_job(v, &image) && stp_print(v, &image);
        stp_end_job(v, &image);
        if (!ok) error = "the driver failed to render the page";
    }
    // Checked after the job has ended, because the driver may still write while ending it.
    if (ok && output.failed) {
        ok = false;
        error = "writing the printer stream failed";
    }
    stp_vars_destroy(v);
    return ok;
}

}  // namespace qhelpers
