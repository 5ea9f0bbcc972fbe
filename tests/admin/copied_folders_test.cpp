// The folders of a new account made like another: the path components that
// name the other account are renamed for the new one, nothing else is.
#include "accounts/copied_folders.h"

#include <gtest/gtest.h>

namespace {

TEST(RenameFolders, RenamesWholePathComponentsNamingTheSourceOnly) {
    const struct {
        std::string value;
        std::string renamed; // from "carol" to "dave"
    } cases[] = {
        {"D:\\ftp\\carol", "D:\\ftp\\dave"},
        {"D:\\ftp\\carol\\", "D:\\ftp\\dave\\"},
        {"D:\\ftp\\carol\\in", "D:\\ftp\\dave\\in"},
        {"D:\\ftp\\carol\\carol", "D:\\ftp\\dave\\dave"},
        {"D:\\ftp\\carol,RWMLCD", "D:\\ftp\\dave,RWMLCD"},
        {"D:\\ftp\\carol\\sub,RL", "D:\\ftp\\dave\\sub,RL"},
        {"D:/ftp/carol/in", "D:/ftp/dave/in"},
        {"\\\\server\\carol", "\\\\server\\dave"},
        {"carol\\in", "dave\\in"},                             // a relative path's first component
        {"D:\\FTP\\Carol", "D:\\FTP\\dave"},                   // the case of A-Z aside
        {"D:\\ftp\\CAROL\\in,RL", "D:\\ftp\\dave\\in,RL"},
        {"D:\\ftp\\caroline", "D:\\ftp\\caroline"},            // another name that starts alike
        {"D:\\ftp\\xcarol\\in", "D:\\ftp\\xcarol\\in"},
        {"D:\\ftp\\carol.txt", "D:\\ftp\\carol.txt"},          // a file named after the account: no folder
        {"D:\\ftp\\pub,carol", "D:\\ftp\\pub,carol"},          // after the comma: the rights, no path
        {"D:\\ftp\\pub,RL\\carol", "D:\\ftp\\pub,RL\\carol"},
        {"carol", "carol"},                                    // no path at all
        {"carol,RL", "carol,RL"},
        {"staff of carol", "staff of carol"},
        {"", ""},
        {"D:\\ftp\\ carol", "D:\\ftp\\ carol"},                // a blank is part of the component
    };
    for (const auto& c : cases) EXPECT_EQ(accounts::RenameFolders(c.value, "carol", "dave"), c.renamed) << c.value;
}

TEST(RenameFolders, TakesNamesOfAnyCharactersTheFileHolds) {
    EXPECT_EQ(accounts::RenameFolders("D:\\ftp\\Bob Smith\\in", "bob smith", "Ann Lee"), "D:\\ftp\\Ann Lee\\in");
    EXPECT_EQ(accounts::RenameFolders("D:\\ftp\\M\xfcller", "M\xfcller", "J\xf6rg"), "D:\\ftp\\J\xf6rg");
    EXPECT_EQ(accounts::RenameFolders("D:\\ftp\\M\xdcller", "M\xfcller", "x"), "D:\\ftp\\M\xdcller") << "only A-Z fold";
    EXPECT_EQ(accounts::RenameFolders("D:\\ftp\\carol", "", "dave"), "D:\\ftp\\carol");
}

} // namespace
