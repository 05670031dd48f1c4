// The journal's text format: fields survive any bytes, every record kind
// reads back as written, torn last lines are dropped, other versions refused.

#include "core/undo/journal_format.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/undo/content_hash.h"
#include "support/temp_dir.h"

namespace skav::undo {
namespace {

TEST(JournalFormat, FieldsRoundTripAnyBytes) {
    // The explicit length 11 keeps the NUL in the middle and also takes in the literal's
    // terminator after its ten characters; without it the string would end at "nul". In
    // "back\\slash\\t" the last two characters are a backslash and a t, which must not come back
    // as a tab.
    const std::string rows[] = {"",
                                "plain/path.txt",
                                "tab\there",
                                "line\nend\r",
                                "back\\slash\\t",
                                std::string("nul\0byte\x01\x7f", 11),
                                "cp1252 \xE4\xF6\xFC\xDF",
                                "utf-8 \xC3\xA4"};
    for (const std::string& raw : rows) {
        const std::string escaped = EscapeField(raw);
        // Tabs separate the fields and line feeds end the records, so neither may appear unescaped
        // inside a field.
        EXPECT_EQ(escaped.find_first_of("\t\n\r"), std::string::npos) << escaped;
        EXPECT_EQ(UnescapeField(escaped), raw) << escaped;
    }
    // A backslash with nothing after it, an unknown escape, one hex digit where two are needed,
    // and two that are not hex.
    for (const char* bad : {"a\\", "\\q", "\\x4", "\\xZZ"}) {
        EXPECT_THROW(UnescapeField(bad), Error) << bad;
    }
}

// One manifest with every form the round trip has to survive. When a record kind or field is
// added, add it here too, or the test will pass without covering it.
Manifest Sample() {
    Manifest m;
    m.Id = "000007";
    m.Time = "2024-05-01 12:00:00";
    m.Pack = "Pack \xE4";
    m.Mods = {"Mod\tEins", "Zwei"};
    // Sets what all records share. The other fields keep their defaults, so comparing whole
    // records also shows that the reader leaves unused fields alone.
    auto rec = [](RecordKind k, std::uint64_t seq, std::string path) {
        Record r;
        r.Kind = k;
        r.Seq = seq;
        r.Path = std::move(path);
        return r;
    };
    Record w = rec(RecordKind::Write, 1, "data/gta.dat");
    w.Backup = "000001.bak";
    // Has no backup, so the form of a write that saved nothing is covered beside the one above.
    Record created = rec(RecordKind::Write, 2, "neu.txt");
    Record del = rec(RecordKind::Delete, 3, "a b/c.txt");
    del.Backup = "000003.bak";
    Record ren = rec(RecordKind::Rename, 4, "x");
    ren.Target = "y";
    Record out = rec(RecordKind::Rename, 5, "z");
    // An absolute path is accepted here only because Where says that the target lies outside the
    // game folder.
    out.Target = "/tmp/elsewhere";
    out.Where = RenameWhere::ToOutside;
    out.Backup = "000005.bak";
    Record append = rec(RecordKind::Append, 8, "models/gta3.img");
    // 8589934592, more than 32 bits can hold; an offset cut to 32 bits would read back as 0.
    append.Offset = 1ull << 33;
    Record inl = rec(RecordKind::Overwrite, 9, "models/gta3.img");
    inl.Offset = 4;
    // Overwritten bytes are kept either in the record itself, as here, or in a backup file, as in
    // the next record. The length is needed because the bytes start with a NUL.
    inl.Bytes = std::string("\x00\xff\x10", 3);
    Record file = rec(RecordKind::Overwrite, 10, "models/gta3.img");
    file.Backup = "000010.bak";
    Record shift = rec(RecordKind::Shift, 12, "models/gta3.img");
    shift.Offset = 40;
    shift.Length = 4088;
    shift.By = 32;
    // As many bytes as By says. The reader refuses a shift whose saved bytes are fewer.
    shift.Bytes = std::string(32, '\x01');
    // The top bit is set, so reading the hash as a signed 64-bit number would fail.
    shift.Hash = 0x8000000000000001ull;
    Record rebuild = rec(RecordKind::Rebuild, 11, "models/gta3.img");
    rebuild.Backup = "000011.plan";
    rebuild.Offset = 10240;
    rebuild.NewLength = 8192;
    m.Records = {w,
                 created,
                 del,
                 ren,
                 out,
                 rec(RecordKind::MakeFolder, 6, "neu"),
                 rec(RecordKind::RemoveFolder, 7, "leer"),
                 append,
                 inl,
                 file,
                 rebuild,
                 shift};
    m.States = {{"data/gta.dat", StateKind::File, 12, 0xFFFFFFFFFFFFFFFFull},
                {"neu", StateKind::Folder, 0, 0},
                {"mods", StateKind::Link, 9, 42},
                {"x", StateKind::Absent, 0, 0}};
    m.Complete = true;
    return m;
}

// Puts the pieces in journal order: header, records, states and, for a finished run, the closing
// mark.
std::string Serialize(const Manifest& m) {
    std::string text = HeaderLines(m);
    for (const Record& r : m.Records) {
        text += RecordLine(r);
    }
    for (const PathState& s : m.States) {
        text += StateLine(s);
    }
    return text + (m.Complete ? "complete\n" : "");
}

TEST(JournalFormat, EveryRecordKindReadsBackAsWritten) {
    const Manifest m = Sample();
    const Manifest back = ParseManifest(Serialize(m), "journal.txt");
    EXPECT_EQ(back.Id, m.Id);
    EXPECT_EQ(back.Time, m.Time);
    EXPECT_EQ(back.Pack, m.Pack);
    EXPECT_EQ(back.Mods, m.Mods);
    EXPECT_EQ(back.Records, m.Records);
    EXPECT_EQ(back.States, m.States);
    EXPECT_TRUE(back.Complete);
    // Nothing in the text says the run was kept, so the flag has to stay off.
    EXPECT_FALSE(back.Kept);
}

TEST(JournalFormat, ATornLastLineIsDropped) {
    Manifest m = Sample();
    // Without states and the closing mark the text ends in its records, like a journal whose
    // writing broke off there.
    m.Complete = false;
    m.States.clear();
    const std::string whole = Serialize(m);
    // All fields of this record are present and valid; only the line feed is missing. The reader
    // must go by that alone, since a cut-off value can look like a whole one.
    const std::string torn = whole + "overwrite\t12\tmodels/gta3.img\t4\t00";
    EXPECT_EQ(ParseManifest(torn, "journal.txt").Records, m.Records);
    // The same rule holds for the undo log: "done\t9" has no line feed and could be the start of a
    // longer number, so step 9 does not count as done.
    const UndoProgress p = ParseUndoLog("started\ndone\t11\ndone\t10\ndone\t9");
    EXPECT_TRUE(p.Started);
    EXPECT_TRUE(p.IsDone(10));
    EXPECT_FALSE(p.IsDone(9));
    EXPECT_FALSE(p.Undone);
}

TEST(JournalFormat, RefusesOtherFormatsAndBadLines) {
    const std::string head = "SKAV-UNDO\t1\n";
    // The first three rows fail on the header, the others have a good header and one bad line. In
    // the shift row By is 32, but "00" gives only one saved byte.
    const std::string rows[] = {
        "",
        "SKAV-UNDO\t2\n",
        "something else\n",
        head + "write\t1\tdata/x\n",            // a field short
        head + "delete\t1\tdata/x\t-\n",        // a delete must save the file
        head + "append\tone\tdata/x\t5\n",      // not a number
        head + "overwrite\t1\tdata/x\t0\t0\n",  // odd hex
        head + "explode\t1\tdata/x\n",
        head + "shift\t1\tdata/x\t8\t64\t32\t00\t5\n",  // the saved slot is short
        head + "state\tx\tmaybe\t0\t0\n",
    };
    for (const std::string& text : rows) {
        EXPECT_THROW(ParseManifest(text, "journal.txt"), Error) << text;
    }
}

// Journals travel with copied game folders: a path that leads out of the game
// folder, or a saved file outside the run's folder, is refused by the reader.
TEST(JournalFormat, RefusesPathsOutsideTheGameFolder) {
    const std::string head = "SKAV-UNDO\t1\n";
    // Each row breaks one rule. Paths must be relative, with no empty, "." or ".." part and no
    // trailing slash. The check applies to the unescaped text: "\\x1b" is harmless as written but
    // becomes a control byte. Saved files must be bare names. In a rename, the side marked as
    // outside must be absolute and the other side must keep the ordinary rules.
    const std::string unsafe[] = {
        "write\t7\t../outside/x\t-\n",
        "write\t7\t/abs/victim.txt\t-\n",
        "overwrite\t8\t/abs/victim.txt\t0\t00\n",
        "append\t1\tmodels/../../x.img\t5\n",
        "mkdir\t1\tdata//neu\n",
        "rmdir\t1\tdata/\n",
        "delete\t1\t./x\t000001.bak\n",
        "write\t1\tdata/a\\x1bb\t-\n",
        "write\t1\tdata/x\t../../victim\n",
        "delete\t1\tdata/x\tsub/000001.bak\n",
        "overwrite\t1\tdata/x\t0\t@../victim\n",
        "rebuild\t1\tmodels/gta3.img\t..\t10\t8\n",
        "rename\t1\tx\t../y\tin\t-\n",
        "rename\t1\t../x\ty\tin\t-\n",
        "rename\t1\trelative/from\ty\tfrom-outside\t-\n",
        "rename\t1\tx\trelative/to\tto-outside\t000001.bak\n",
        "state\t../x\tfile\t0\t0\n",
    };
    for (const std::string& line : unsafe) {
        EXPECT_THROW(ParseManifest(head + line, "journal.txt"), Error) << line;
    }
    try {
        ParseManifest(head + "id\t1\n" + unsafe[0], "journal.txt");
        ADD_FAILURE() << "not refused";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
    // The counterpart to the rows above: absolute paths on the outside side of a rename are fine,
    // and so are blanks and bytes above 0x7F in names, whether or not they form valid UTF-8.
    const std::string safe =
        "rename\t1\t/tmp/from\tdata/x\tfrom-outside\t-\n"
        "rename\t2\tdata/y\t/tmp/to\tto-outside\t000002.bak\n"
        "write\t3\tdata/\xE4 \xC3\xA4.txt\t-\n";
    EXPECT_EQ(ParseManifest(head + safe, "journal.txt").Records.size(), 3u);
}

TEST(ContentHasher, ChunkingDoesNotMatterButBytesDo) {
    std::string data;
    for (int i = 0; i < 1000; ++i) {
        data += static_cast<char>(i * 7);
    }
    ContentHasher whole;
    whole.Update(std::string_view());  // no bytes at all, not even an address
    whole.Update(data);
    // The steps 31, 32 and 33 shift the piece borders against each other, and most steps leave a
    // short last piece. With 999 the second piece is a single byte, since substr stops at the end
    // of the data.
    for (std::size_t step : {1u, 5u, 31u, 32u, 33u, 999u}) {
        ContentHasher parts;
        for (std::size_t at = 0; at < data.size(); at += step) {
            parts.Update(std::string_view(data).substr(at, step));
        }
        EXPECT_EQ(parts.Digest(), whole.Digest()) << step;
    }
    std::string flipped = data;
    // One changed bit, and below one missing byte, must each give another digest.
    flipped[500] ^= 1;
    ContentHasher other;
    other.Update(flipped);
    EXPECT_NE(other.Digest(), whole.Digest());
    ContentHasher shorter;
    shorter.Update(std::string_view(data).substr(0, 999));
    EXPECT_NE(shorter.Digest(), whole.Digest());
}

TEST(ContentHasher, FileDigestMatchesTheBytesAcrossChunks) {
    test::TempDir dir;
    // An empty file, a small one, and one that runs 100 bytes past kHashChunk.
    for (const std::uint64_t size : {std::uint64_t{0}, std::uint64_t{64}, kHashChunk + 100}) {
        std::string data(static_cast<std::size_t>(size), '\0');
        for (std::size_t i = 0; i < data.size(); ++i) {
            // i * 131 alone repeats every 256 bytes. The second term adds 1 for each 4096 bytes,
            // so byte 0 is 0 but byte 4096 is 1, and a stretch read twice or skipped would alter
            // the digest.
            data[i] = static_cast<char>(i * 131 + i / 4096);
        }
        test::WriteFile(dir / "f.bin", data);
        const FileDigest d = DigestFile(dir / "f.bin");
        EXPECT_EQ(d.Size, size);
        EXPECT_EQ(d.Hash, DigestBytes(data)) << size;
        // Only the largest size has a byte at this index. The changed digest proves that data past
        // the first chunk counts.
        if (size > kHashChunk) {
            data[static_cast<std::size_t>(kHashChunk) + 1] ^= 1;  // in the second chunk
            EXPECT_NE(DigestBytes(data), d.Hash);
        }
    }
}

}  // namespace
}  // namespace skav::undo
