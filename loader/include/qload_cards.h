/* libQload: settings and tables of the jacquard card readers. */
#ifndef QLOAD_CARDS_H
#define QLOAD_CARDS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Hook order of one Staubli module (1344, 1536 or 3072 hooks). */
void makeStaubliMapping(int *table, int module);
/* Spreads a one-module order over `modules` modules; with `invert` the table
 * then gives, for each design column, the file bit that feeds it. */
void invertStaubliMapping(int *table, int module, int modules, int invert, int plain);
/* Which module the JC4 readers assume when the width allows several:
 * 0 automatic, 1 module 1344, 2 module 1536, 3 module 3072. */
void setDefaultMappingJC4(int mapping);
/* Whether long Bonas rows are stored padded to whole 32-bit words. */
void llibSetBonasLinePadding(int padding);

#ifdef __cplusplus
}
#endif

#endif
