// Loaders whose readers are not part of the library yet: they are in the
// table and answer "not this format". Each reader defines its own strong
// registration export, which takes the place of the weak one here.
#include "qload.h"

namespace {

// Fills the loader table with placeholders that refuse whatever file they are offered, so a
// program that calls these registration functions links and runs even where no real reader exists.
// Calling one passes the same three callbacks to registerLoader: a load that answers
// LOADER_NOT_THIS, a band read that answers the same, and an end that returns 0. The load leaves
// its output pointers untouched, so a caller must look at the return code before it reads them.
int notThisFormat(const char *, int *, int *, int *, int *, int *, int *, int *, unsigned char *, char *, char *,
                  int *, int) {
    return LOADER_NOT_THIS;
}
// Writes nothing to the buffer: the load has already refused, so there are no rows to give.
int noBand(unsigned char *, int, int) { return LOADER_NOT_THIS; }
// Has nothing to release, because the refusing load allocates and opens nothing.
int noEnd() { return 0; }

}  // namespace

// The C linkage matters: a strong definition replaces the weak one only if both have the same
// unmangled symbol name. Registration happens when the function is called, not at program start,
// so the caller decides the order.
#define Q_WEAK_LOADER(name) \
    extern "C" __attribute__((weak)) void name(void) { registerLoader(notThisFormat, noBand, noEnd); }

// Each use expands to a whole function definition, so it takes no semicolon, and a name entered
// twice fails to compile even though it is weak.
Q_WEAK_LOADER(registerLoadGIF)
Q_WEAK_LOADER(registerLoadPNG)
Q_WEAK_LOADER(registerLoadPCX)
Q_WEAK_LOADER(registerLoadJPEG)
Q_WEAK_LOADER(registerLoadTIFF)
Q_WEAK_LOADER(registerLoadSophisC)
Q_WEAK_LOADER(registerLoadSophisI)
Q_WEAK_LOADER(registerLoadBonas)
Q_WEAK_LOADER(registerLoadSchleicher)
Q_WEAK_LOADER(registerLoadWeave)
Q_WEAK_LOADER(registerLoadPBM)
Q_WEAK_LOADER(registerLoadStaubli)
Q_WEAK_LOADER(registerLoadStaubliJC3)
Q_WEAK_LOADER(registerLoadStaubliJC5)
Q_WEAK_LOADER(registerLoadStaubliJC4network)
Q_WEAK_LOADER(registerLoadStaubliJC4email)
Q_WEAK_LOADER(registerLoadTis)
Q_WEAK_LOADER(registerLoadGrosse)
Q_WEAK_LOADER(registerLoadEAT)
Q_WEAK_LOADER(registerLoad1858III)
Q_WEAK_LOADER(registerLoadWIF)
Q_WEAK_LOADER(registerLoadAVLJ1P)
Q_WEAK_LOADER(registerLoadBMP)
Q_WEAK_LOADER(registerLoadPUN)
Q_WEAK_LOADER(registerLoadQTE)
Q_WEAK_LOADER(registerLoadVaritexPAT)
Q_WEAK_LOADER(registerLoadIAMPAT)
Q_WEAK_LOADER(registerLoadIAMBBI)
Q_WEAK_LOADER(registerLoadTakemuraDAT)
Q_WEAK_LOADER(registerLoadSometDOP)
Q_WEAK_LOADER(registerLoadSometCOP)
Q_WEAK_LOADER(registerLoadSophisW)
Q_WEAK_LOADER(registerLoadVamatexPID)
Q_WEAK_LOADER(registerLoadVamatexPIW)
Q_WEAK_LOADER(registerLoadQTEMOT)
Q_WEAK_LOADER(registerLoadTongYuanDY)
Q_WEAK_LOADER(registerLoadPignoneARM)
Q_WEAK_LOADER(registerLoadUWF)
Q_WEAK_LOADER(registerLoadDrape)
Q_WEAK_LOADER(registerLoadFabric)
Q_WEAK_LOADER(registerLoadUPT)
Q_WEAK_LOADER(registerLoadStaubliZC5)
Q_WEAK_LOADER(registerLoadQTZ)
Q_WEAK_LOADER(registerLoadDoStyle)
Q_WEAK_LOADER(registerLoadSMIT)
Q_WEAK_LOADER(registerLoadAPF)
Q_WEAK_LOADER(registerLoadColorado)
Q_WEAK_LOADER(registerLoadNedgraphicsPAT)
Q_WEAK_LOADER(registerLoadDoWeaveDES)
Q_WEAK_LOADER(registerLoadTakemuraCGS)
Q_WEAK_LOADER(registerLoadNissan)
Q_WEAK_LOADER(registerLoadSometARM)
Q_WEAK_LOADER(registerLoadMotongPAT)
Q_WEAK_LOADER(registerLoadMotongSTI)
Q_WEAK_LOADER(registerLoadPanter)
Q_WEAK_LOADER(registerLoadDoTech)
Q_WEAK_LOADER(registerLoadMus)
Q_WEAK_LOADER(registerLoadNedgraphicsDES)
Q_WEAK_LOADER(registerLoadVectorPreview)
Q_WEAK_LOADER(registerLoadStaubliJC4loom)
Q_WEAK_LOADER(registerLoadWBF)
Q_WEAK_LOADER(registerLoadWB)
Q_WEAK_LOADER(registerLoadPAL)
Q_WEAK_LOADER(registerLoadDIS)
Q_WEAK_LOADER(registerLoadORG)
Q_WEAK_LOADER(registerLoadBonasCompressed)
Q_WEAK_LOADER(registerLoadPhotoshopACO)
Q_WEAK_LOADER(registerLoadPhotoshopACB)
Q_WEAK_LOADER(registerLoadTsudakomaDP5)

// The fabric and weave previews build their keyword tables here.
extern "C" __attribute__((weak)) void initLoadFabric(void) {}
// Empty, so that start-up code can call it whether or not a strong definition is linked.
extern "C" __attribute__((weak)) void initLoadWeave(void) {}
