/*
 * Checks the pickle settings codec against python3 in both directions: files we write must load in
 * Python using only protocol 2 opcodes, and files Python writes in protocols 0 to 5 must read back
 * to the same values. Values are compared as Describe() strings, which keep True apart from int 1.
 * Table tests feed PickleStreamReader hand-built bytes of three kinds: opcodes it reads, opcodes
 * that import or call, which it refuses with an error that sticks, and damaged data, matched by a
 * fragment of the error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "client_common/settings_codec.h"
#include "python_peer.h"

namespace {

// Bytes of a literal, embedded zeros included.
template <size_t N>
std::string B(const char (&literal)[N]) {
  // N counts the terminating zero, so N - 1 keeps every byte before it, embedded zeros included,
  // which a const char* constructor would stop at.
  return std::string(literal, N - 1);
}

using client_common::PickleNone;
using client_common::PickleValue;
using probex_test::PythonResult;
using probex_test::RunPython;
using probex_test::TempFolder;

// Anything that is not None, bool or int is taken as text.
std::string Describe(const PickleValue& v) {
  if (std::holds_alternative<PickleNone>(v)) return "None";
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "True" : "False";
  if (const std::int64_t* n = std::get_if<std::int64_t>(&v)) return "int " + std::to_string(*n);
  return "text '" + std::get<std::string>(v) + "'";
}

std::vector<std::string> Describe(const std::vector<PickleValue>& values) {
  std::vector<std::string> out;
  for (const auto& v : values) out.push_back(Describe(v));
  return out;
}

// Values that exercise every encoding width; the Python side of each test uses the same list.
const std::vector<PickleValue> kValues = {
    PickleNone{}, true, false, std::int64_t{0}, std::int64_t{255}, std::int64_t{256}, std::int64_t{65535},
    std::int64_t{65536}, std::int64_t{-1}, std::int64_t{2147483647}, std::int64_t{-2147483648LL},
    std::int64_t{2147483648LL}, std::int64_t{-2147483649LL}, std::int64_t{9223372036854775807LL},
    std::int64_t{-9223372036854775807LL - 1}, std::string(""), std::string("tv5000-00000000"),
    std::string("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"), std::string(300, 'x'),
    std::string("back\\slash\nline 'q' \"dq\"\x01")};

// Must hold the values of kValues in the same order, since both tests compare by position;
// -9223372036854775808 is the value kValues spells -9223372036854775807 - 1, because the positive
// literal does not fit an int64.
const char* kPythonValues = R"PY(
VALUES = [None, True, False, 0, 255, 256, 65535, 65536, -1, 2147483647, -2147483648,
          2147483648, -2147483649, 9223372036854775807, -9223372036854775808, "",
          "tv5000-00000000", "caf\u00e9 \u20ac \U0001F600", "x" * 300,
          "back\\slash\nline 'q' \"dq\"\x01"]
)PY";

TEST(SettingsCodec, PythonReadsWhatWeWriteAsProtocolTwo) {
  TempFolder folder;
  const std::string path = folder.File("ours.pkl");
  std::string error;
  ASSERT_TRUE(client_common::WritePickleFile(path, kValues, error)) << error;

  // Pickles are loaded one after another from one stream; pickletools checks that each opens with
  // PROTO 2 and uses no newer opcode, and the type check keeps True from passing as 1.
  const std::string script = std::string("import io, pickle, pickletools, sys\n") + kPythonValues + R"PY(
data = open(sys.argv[1], "rb").read()
stream = io.BytesIO(data)
loaded = []
while stream.tell() < len(data):
    start = stream.tell()
    loaded.append(pickle.load(stream))
    ops = list(pickletools.genops(data[start:stream.tell()]))
    assert ops[0][0].name == "PROTO" and ops[0][1] == 2, ops[0]
    for op, arg, pos in ops:
        assert op.proto <= 2, op.name
for got, want in zip(loaded, VALUES):
    assert type(got) is type(want) and got == want, (got, want)
assert len(loaded) == len(VALUES), len(loaded)
print("ok")
)PY";
  // The path goes in as an argument, not into the script text.
  const PythonResult result = RunPython(folder, script, {path});
  EXPECT_EQ(result.exitCode, 0) << result.errors;
  EXPECT_EQ(result.output, "ok\n");
}

// Python writes py0.pkl to py5.pkl, each holding every value pickled in one protocol.
TEST(SettingsCodec, WeReadWhatPythonWritesWithEveryProtocol) {
  TempFolder folder;
  const std::string script = std::string("import pickle, sys\n") + kPythonValues + R"PY(
for proto in range(0, 6):
    with open("%s/py%d.pkl" % (sys.argv[1], proto), "wb") as f:
        for v in VALUES:
            pickle.dump(v, f, protocol=proto)
print("ok")
)PY";
  const PythonResult result = RunPython(folder, script, {folder.Path()});
  ASSERT_EQ(result.exitCode, 0) << result.errors;
  for (int proto = 0; proto <= 5; ++proto) {
    std::string error;
    const auto values = client_common::ReadPickleFile(folder.File("py" + std::to_string(proto) + ".pkl"), error);
    EXPECT_EQ(error, "") << "protocol " << proto;
    EXPECT_EQ(Describe(values), Describe(kValues)) << "protocol " << proto;
  }
}

// Each value becomes a whole pickle: PROTO 2, the value's opcode, then STOP ('.').
TEST(SettingsCodec, EncodesEachValueAsItsOwnProtocolTwoPickle) {
  EXPECT_EQ(client_common::EncodePickle(std::string("ab")), B("\x80\x02X\x02\x00\x00\x00" "ab."));
  EXPECT_EQ(client_common::EncodePickle(std::int64_t{7}), B("\x80\x02K\x07."));
  // -1 fits neither unsigned short form, so the four-byte signed BININT 'J' is used.
  EXPECT_EQ(client_common::EncodePickle(std::int64_t{-1}), B("\x80\x02J\xff\xff\xff\xff."));
  // 2^40 needs more than 32 bits, so LONG1 follows with length 6: bit 40 is the low bit of the
  // sixth little-endian byte, and that byte's clear top bit keeps the number positive.
  EXPECT_EQ(client_common::EncodePickle(std::int64_t{1} << 40), B("\x80\x02\x8a\x06\x00\x00\x00\x00\x00\x01."));
  EXPECT_EQ(client_common::EncodePickle(true), B("\x80\x02\x88."));
  EXPECT_EQ(client_common::EncodePickle(PickleNone{}), B("\x80\x02N."));
}

struct Handmade {
  const char* name;
  std::string bytes;
  std::string expected;  // Describe() of the value read
};

// Every row ends with one value on the stack; for example, MemoPutPopGet stores 'abc' in memo slot
// 0, pops it and fetches it back from the memo.
TEST(SettingsCodec, ReadsHandmadeDataOpcodes) {
  const Handmade cases[] = {
      {"MemoPutPopGet", B("\x80\x02X\x03\x00\x00\x00" "abcq\x00" "0h\x00."), "text 'abc'"},
      {"LongMemo", B("\x80\x04\x8c\x02hi\x94\x30j\x00\x00\x00\x00."), "text 'hi'"},
      {"TextMemoProtocolZero", "Vx\np7\n0g7\n.", "text 'x'"},
      {"OldQuotedString", "S'it\\'s \\x41\\n'\np0\n.", "text 'it's A\n'"},
      {"OldDoubleQuotedString", "S\"a\\\"b\"\n.", "text 'a\"b'"},
      {"RawUnicodeEscapes", "V\\u00e9\\\\u0041\\U0001f600\n.", "text '\xc3\xa9\\\\u0041\xf0\x9f\x98\x80'"},
      {"ProtocolZeroFlags", "I01\n.", "True"},
      {"LongWithSuffix", "L-12345678901L\n.", "int -12345678901"},
      {"FrameIsSkipped", B("\x80\x04\x95\x05\x00\x00\x00\x00\x00\x00\x00\x8c\x01z\x94."), "text 'z'"},
      {"MarkAndPopMark", B("(K\x01K\x02" "1K\x03."), "int 3"},
      {"DupLeavesAValue", B("K\x05" "2."), "int 5"},
      {"ContainersBuiltAndDropped", B("]K\x01" "a}K\x01K\x02s0(K\x01K\x02l0K\x09."), "int 9"},
      {"Long4", B("\x8b\x02\x00\x00\x00\xff\x7f."), "int 32767"},
      {"ShortBinString", B("U\x02ok."), "text 'ok'"},
  };
  // One value per row, and AtEnd shows the reader consumed every byte through STOP.
  for (const auto& c : cases) {
    client_common::PickleStreamReader reader(c.bytes);
    std::string error;
    const auto value = reader.Next(error);
    ASSERT_TRUE(value.has_value()) << c.name << ": " << error;
    EXPECT_EQ(Describe(*value), c.expected) << c.name;
    EXPECT_TRUE(reader.AtEnd()) << c.name;
  }
}

struct Bad {
  const char* name;
  std::string bytes;
  std::string errorPart;  // a piece of the error text
};

// Each row would import a name, call something or look up an object by an outside id; the touch
// command targets a marker file whose absence is checked at the end.
TEST(SettingsCodec, RefusesEveryOpcodeThatImportsOrCalls) {
  TempFolder folder;
  const std::string marker = folder.File("ran");
  const std::string cmd = "touch " + marker;
  const Bad cases[] = {
      {"Global", "cos\nsystem\n(S'" + cmd + "'\ntR.", "GLOBAL"},
      {"StackGlobal", B("\x80\x04\x8c\x02os\x8c\x06system\x93."), "STACK_GLOBAL"},
      {"Reduce", B("NNR."), "REDUCE"},
      {"Build", B("NNb."), "BUILD"},
      {"Inst", "(S'" + cmd + "'\nios\nsystem\n.", "INST"},
      {"Obj", "(NNo.", "OBJ"},
      {"NewObj", B("NN\x81."), "NEWOBJ"},
      {"NewObjEx", B("NNN\x92."), "NEWOBJ_EX"},
      {"Ext1", B("\x82\x01."), "EXT1"},
      {"Ext2", B("\x83\x01\x00."), "EXT2"},
      {"Ext4", B("\x84\x01\x00\x00\x00."), "EXT4"},
      {"PersId", "Pkey\n.", "PERSID"},
      {"BinPersId", B("K\x01Q."), "BINPERSID"},
  };
  for (const auto& c : cases) {
    client_common::PickleStreamReader reader(c.bytes);
    std::string error;
    EXPECT_FALSE(reader.Next(error).has_value()) << c.name;
    // The trailing space keeps "NEWOBJ" from matching the NEWOBJ_EX error.
    EXPECT_NE(error.find("refused opcode " + c.errorPart + " "), std::string::npos) << c.name << ": " << error;
    // The stream stays stopped.
    std::string again;
    // After a refusal the reader does not go on: a second Next returns the same error.
    EXPECT_FALSE(reader.Next(again).has_value()) << c.name;
    EXPECT_EQ(again, error) << c.name;
  }
  // A pickle that Python itself builds to run a command is refused too.
  const std::string script = R"PY(
import os, pickle, sys
class Run:
    def __reduce__(self):
        return (os.system, ("touch " + sys.argv[1],))
sys.stdout.buffer.write(pickle.dumps("first", protocol=2) + pickle.dumps(Run(), protocol=4))
)PY";
  // Python writes a protocol 2 pickle of "first", then a protocol 4 pickle of an object whose
  // reduce names os.system with a touch of the marker.
  const PythonResult made = RunPython(folder, script, {marker});
  ASSERT_EQ(made.exitCode, 0) << made.errors;
  std::string error;
  const std::string path = folder.File("hostile.pkl");
  probex_test::WriteFileBytes(path, made.output);
  const auto values = client_common::ReadPickleFile(path, error);
  EXPECT_EQ(Describe(values), std::vector<std::string>{"text 'first'"});
  // Reading stops at the second pickle but keeps "first".
  EXPECT_NE(error.find("refused opcode STACK_GLOBAL"), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// A length past the end of the data, even one as large as HugeFrame's, is reported as cut short.
TEST(SettingsCodec, ReportsDamagedAndShortPickles) {
  const Bad cases[] = {
      {"CutInsideLength", B("\x80\x02X\x05\x00"), "cut short"},
      {"LengthBeyondEnd", B("\x80\x02X\xff\xff\xff\xff" "ab."), "cut short"},
      {"HugeFrame", B("\x95\xff\xff\xff\xff\xff\xff\xff\x7f"), "cut short"},
      {"NoStop", B("\x80\x02K\x01"), "cut short"},
      {"StopOnEmptyStack", ".", "empty stack"},
      {"StopOnMark", "(.", "mark"},
      {"UnknownOpcode", B("\x80\x02\xff."), "unknown opcode 0xff"},
      {"FutureProtocol", B("\x80\x06N."), "protocol 6"},
      {"TextNotUtf8", B("\x80\x02X\x02\x00\x00\x00\xc3\x28."), "not UTF-8"},
      {"GetWithoutPut", B("h\x03."), "memo"},
      {"ListIsNotASetting", B("\x80\x02]."), "a list is not a settings value"},
      {"FloatIsNotASetting", "F1.5\n.", "a float is not a settings value"},
      {"BytesAreNotASetting", B("C\x01z."), "a bytes is not a settings value"},
      {"NumberTooLarge", B("\x8a\x09\x00\x00\x00\x00\x00\x00\x00\x00\x01."), "too large"},
      {"UnquotedString", "Sabc\n.", "not quoted"},
      {"AppendToNonList", "NNa.", "not a list"},
      {"OutOfBandBuffer", B("\x97."), "out-of-band"},
  };
  for (const auto& c : cases) {
    client_common::PickleStreamReader reader(c.bytes);
    std::string error;
    EXPECT_FALSE(reader.Next(error).has_value()) << c.name;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
  }
}

TEST(SettingsCodec, KeepsTheValuesBeforeTheDamage) {
  TempFolder folder;
  const std::string path = folder.File("partly.pkl");
  const std::string good = client_common::EncodePickleStream({std::string("a"), std::int64_t{2}});
  // The third pickle's BINUNICODE claims 9 bytes, but only "cut" follows.
  probex_test::WriteFileBytes(path, good + B("\x80\x02X\x09\x00\x00\x00" "cut"));
  std::string error;
  const auto values = client_common::ReadPickleFile(path, error);
  EXPECT_EQ(Describe(values), (std::vector<std::string>{"text 'a'", "int 2"}));
  // The error gives the byte where the damaged pickle begins, which is good.size().
  EXPECT_NE(error.find("damaged pickle starting at byte " + std::to_string(good.size())), std::string::npos) << error;

  // A missing file gives no values and an error; an empty file gives no values and no error.
  EXPECT_TRUE(client_common::ReadPickleFile(folder.File("missing.pkl"), error).empty());
  EXPECT_NE(error, "");
  probex_test::WriteFileBytes(path, "");
  EXPECT_TRUE(client_common::ReadPickleFile(path, error).empty());
  EXPECT_EQ(error, "");
}

}  // namespace
