// A listed archive edit from the command line, for the power-cut test (the
// CLI makes lists of one kind only):
//   img_edit_tool ARCHIVE (+FILE | -NAME)...
// "+FILE" adds the file, "-NAME" removes the first entry of that name, all as
// one edit. Exit status 0 when the edit is made, 1 with the error otherwise.

#include <cstdio>
#include <exception>
#include <vector>

#include "core/img/img_tool.h"

int main(int argc, char** argv) {
    using Item = skav::ImgArchive::ImgEditItem;
    if (argc < 3) {
        std::fprintf(stderr, "usage: img_edit_tool ARCHIVE (+FILE | -NAME)...\n");
        return 2;
    }
    try {
        std::vector<Item> items;
        for (int i = 2; i < argc; ++i) {
            const std::string arg = argv[i];
            if (arg.size() < 2 || (arg[0] != '+' && arg[0] != '-')) {
                std::fprintf(stderr, "img_edit_tool: not +FILE or -NAME: %s\n", argv[i]);
                return 2;
            }
            items.push_back(arg[0] == '+' ? Item{Item::kAdd, arg.substr(1), {}}
                                          : Item{Item::kRemove, {}, arg.substr(1)});
        }
        skav::ImgArchive img;
        img.Load(argv[1]);
        img.Edit(items);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "img_edit_tool: %s\n", e.what());
        return 1;
    }
    return 0;
}
