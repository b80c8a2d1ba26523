// Helper program for the process tests: exits with the code given as its
// first argument; with a second argument it first writes the remaining
// arguments, one per line, to the file named there.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc > 2) {
        std::ofstream out(argv[2], std::ios::binary);
        for (int i = 3; i < argc; ++i) out << argv[i] << '\n';
    }
    return argc > 1 ? std::atoi(argv[1]) : 0;
}
