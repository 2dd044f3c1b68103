// make_matrix: writes the dither matrix file of the Stylus driver.
//
//   make_matrix OUTPUT
//
// 131072 bytes: the columns, then the rows, of the 65536 cells of a 256 x 256
// matrix in threshold order. The order is a recursive Bayer order read
// backwards: the cells that print first at low ink amounts (the end of the
// file) are spread evenly at every scale.
#include <cstdio>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_matrix OUTPUT\n");
        return 64;
    }
    static const int kQuad[2][2] = {{0, 2}, {3, 1}};
    std::vector<unsigned char> order(131072);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            int v = 0;
            for (int k = 0; k < 8; ++k) v |= kQuad[(y >> k) & 1][(x >> k) & 1] << (2 * (7 - k));
            int j = 65535 - v;
            order[size_t(j)] = (unsigned char)x;
            order[size_t(65536 + j)] = (unsigned char)y;
        }
    FILE *f = fopen(argv[1], "wb");
    if (!f || fwrite(order.data(), 1, order.size(), f) != order.size() || fclose(f) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
