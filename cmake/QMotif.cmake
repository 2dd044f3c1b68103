# The X11/Motif libraries the Motif programs and their helper libraries link.
# Include from any folder that needs them; defines the interface target q_motif.
include_guard(GLOBAL)
find_package(X11 REQUIRED)
find_library(Q_XM_LIBRARY Xm REQUIRED)
find_library(Q_XFT_LIBRARY Xft REQUIRED)
find_library(Q_FONTCONFIG_LIBRARY fontconfig REQUIRED)
find_path(Q_FREETYPE_INCLUDE ft2build.h PATH_SUFFIXES freetype2 REQUIRED)
add_library(q_motif INTERFACE)
target_include_directories(q_motif INTERFACE ${X11_INCLUDE_DIR} ${Q_FREETYPE_INCLUDE})
target_link_libraries(q_motif INTERFACE ${Q_XM_LIBRARY} ${X11_Xt_LIB} ${X11_Xext_LIB}
  ${Q_XFT_LIBRARY} ${Q_FONTCONFIG_LIBRARY} ${X11_X11_LIB})
