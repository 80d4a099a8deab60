// The presence test over a recording fake of the setup library.
#include "serial/presence.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/serial/fake_setup_library.h"

using namespace setup;

namespace {

TEST(PortNumberOfName, DisplayNames) {
  struct Row {
    const char* name;
    int number;
  };
  const Row rows[] = {
      {"USB Serial Port (COM5)", 5},
      {"Communications Port (COM1)", 1},
      {"(COM12)", 12},
      {"Modem (COM123)", 123},
      {"(COM5) adapter", -1},
      {"Serial COM7", -1},
      {"COM12", 1},
      {"USB Serial Port", -1},
      {"<Unknown Device>", -1},
      {"", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(PortNumberOfName(r.name), r.number) << '"' << r.name << '"';
}

TEST(PortNumberOfName, SignedAndHexadecimalNumbers) {
  struct Row {
    const char* name;
    int number;
  };
  const Row rows[] = {
      {"(COM$1F)", 31}, {"(COMx1F)", 31}, {"(COMX0a)", 10},  {"(COM0x1)", 1}, {"(COM-12)", -12},
      {"(COM+7)", 7},   {"(COM 42)", 42}, {"(COM-$A)", -10}, {"(COM$)", -1},  {"(COM0x)", -1},
      {"(COM1 )", -1},  {"(COM--1)", -1}, {"(COM1g)", -1},   {"(COM1", -1},   {"xxCOM)", -1},
  };
  for (const Row& r : rows) EXPECT_EQ(PortNumberOfName(r.name), r.number) << '"' << r.name << '"';
}

TEST(ReadInteger, WholeTextOrFallback) {
  struct Row {
    const char* text;
    int value;
  };
  const Row rows[] = {
      {"0", 0},
      {"007", 7},
      {"  -12", -12},
      {"+5", 5},
      {"0xFF", 255},
      {"$7FFFFFFF", INT_MAX},
      {"-2147483648", INT_MIN},
      {"-$80000000", INT_MIN},
      {"2147483647", INT_MAX},
      {"2147483648", -99},
      {"$80000000", -99},
      {"99999999999999999999", -99},
      {"", -99},
      {"   ", -99},
      {"-", -99},
      {"12 ", -99},
      {"\t1", -99},
      {"1.5", -99},
      {"0b1", -99},
  };
  for (const Row& r : rows) EXPECT_EQ(ReadInteger(r.text, -99), r.value) << '"' << r.text << '"';
}

struct FakeInterface {
  std::optional<std::string> friendly;
  std::optional<std::string> description;
  std::optional<std::string> className;
  std::optional<std::string> classGuid;
  DWORD firstRequired = 40;
  DWORD firstError = comm::ERROR_INSUFFICIENT_BUFFER;
  bool secondFails = false;
  bool overfillsBuffer = false;  // writes 257 bytes, no terminator
};

FakeInterface Named(std::string friendly) {
  FakeInterface f;
  f.friendly = std::move(friendly);
  return f;
}

// setupapi.dll as the presence test sees it, recording what it was given.
class FakeSetup final : public ISetupLibraryLoader {
 public:
  // Behaviour.
  bool libraryMissing = false;
  std::string missingEntry;
  bool classDevsFails = false;
  int enumFailsAt = -1;
  std::vector<FakeInterface> interfaces;

  // Record.
  int loads = 0;
  int loadsGranted = 0;
  int frees = 0;
  int destroys = 0;
  int enumCalls = 0;
  std::vector<int> useCountsInCalls;
  const GUID* classGuidPassed = nullptr;
  const char* enumeratorPassed = "unset";
  HWND parentPassed = reinterpret_cast<HWND>(1);
  DWORD flagsPassed = 0;
  std::vector<DWORD> interfaceCbSizes;
  std::vector<DWORD> deviceCbSizes;
  std::vector<DWORD> detailCbSizes;
  std::vector<DWORD> detailSizesPassed;
  std::vector<DWORD> propertyCodes;
  std::vector<DWORD> propertyBufferSizes;

  static FakeSetup* current;

  HMODULE LoadLibraryA(const char* fileName) override {
    ++loads;
    EXPECT_STREQ(fileName, "SetupApi.dll");
    if (libraryMissing) return nullptr;
    ++loadsGranted;
    return this;
  }
  FARPROC GetProcAddress(HMODULE module, const char* procName) override {
    EXPECT_EQ(module, this);
    if (missingEntry == procName) return nullptr;
    const FARPROC proc =
        testing_support::FakeSetupEntry({&GetClassDevs, &EnumInterfaces, &GetDetail, &GetProperty, &Destroy}, procName);
    if (!proc) ADD_FAILURE() << "unknown entry point " << procName;
    return proc;
  }
  BOOL FreeLibrary(HMODULE module) override {
    EXPECT_EQ(module, this);
    ++frees;
    return 1;
  }
  DWORD GetLastError() override { return lastError_; }

 private:
  DWORD lastError_ = 0;

  static FakeSetup& Self() {
    current->useCountsInCalls.push_back(SetupLibraryUseCount());
    return *current;
  }
  static const FakeInterface* At(ULONG_PTR reserved) {
    if (reserved == 0 || reserved > current->interfaces.size()) return nullptr;
    return &current->interfaces[reserved - 1];
  }

  static HDEVINFO DDSDIAL_SETUPAPI GetClassDevs(const GUID* guid, const char* enumerator, HWND parent, DWORD flags) {
    FakeSetup& f = Self();
    f.classGuidPassed = guid;
    f.enumeratorPassed = enumerator;
    f.parentPassed = parent;
    f.flagsPassed = flags;
    return f.classDevsFails ? INVALID_DEVINFO_HANDLE : &f;
  }
  static BOOL DDSDIAL_SETUPAPI EnumInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* guid, DWORD index,
                                              SP_DEVICE_INTERFACE_DATA* data) {
    FakeSetup& f = Self();
    ++f.enumCalls;
    EXPECT_EQ(set, &f);
    EXPECT_EQ(device, nullptr);
    EXPECT_TRUE(guid && *guid == GUID_DEVINTERFACE_COMPORT);
    f.interfaceCbSizes.push_back(data->cbSize);
    if (static_cast<int>(index) == f.enumFailsAt) {
      f.lastError_ = comm::ERROR_INVALID_PARAMETER;
      return 0;
    }
    if (index >= f.interfaces.size()) {
      f.lastError_ = comm::ERROR_NO_MORE_ITEMS;
      return 0;
    }
    data->Reserved = index + 1;
    return 1;
  }
  static BOOL DDSDIAL_SETUPAPI GetDetail(HDEVINFO, SP_DEVICE_INTERFACE_DATA* data,
                                         SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required,
                                         SP_DEVINFO_DATA* device) {
    FakeSetup& f = Self();
    const FakeInterface* it = At(data->Reserved);
    f.deviceCbSizes.push_back(device->cbSize);
    if (!detail) {
      EXPECT_EQ(size, 0u);
      *required = it->firstRequired;
      f.lastError_ = it->firstError;
      return 0;
    }
    f.detailCbSizes.push_back(detail->cbSize);
    f.detailSizesPassed.push_back(size);
    if (it->secondFails || size < sizeof(*detail)) {
      f.lastError_ = ERROR_INVALID_USER_BUFFER;
      return 0;
    }
    std::memset(detail->DevicePath, 'p', size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) - 1);
    device->Reserved = data->Reserved;
    return 1;
  }
  static BOOL DDSDIAL_SETUPAPI GetProperty(HDEVINFO, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, BYTE* buffer,
                                           DWORD size, DWORD* required) {
    FakeSetup& f = Self();
    EXPECT_NE(type, nullptr);
    EXPECT_NE(required, nullptr);
    f.propertyCodes.push_back(property);
    f.propertyBufferSizes.push_back(size);
    const FakeInterface* it = At(device->Reserved);
    if (!it) return 0;
    const std::optional<std::string>* text = property == SPDRP_FRIENDLYNAME ? &it->friendly
                                             : property == SPDRP_DEVICEDESC ? &it->description
                                             : property == SPDRP_CLASS      ? &it->className
                                             : property == SPDRP_CLASSGUID  ? &it->classGuid
                                                                            : nullptr;
    if (it->overfillsBuffer) {
      std::memset(buffer, 'A', size);
      return 1;
    }
    if (!text || !*text) {
      // What a failed read leaves behind must not end up as the device's name.
      std::memcpy(buffer, "junk", 5);
      f.lastError_ = ERROR_INVALID_DATA;
      return 0;
    }
    std::memcpy(buffer, (*text)->c_str(), (*text)->size() + 1);
    return 1;
  }
  static BOOL DDSDIAL_SETUPAPI Destroy(HDEVINFO set) {
    FakeSetup& f = Self();
    EXPECT_EQ(set, &f);
    ++f.destroys;
    return 1;
  }
};
FakeSetup* FakeSetup::current = nullptr;

class PresenceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeSetup::current = &fake;
    SetSetupLibraryLoader(&fake);
  }
  void TearDown() override {
    EXPECT_EQ(SetupLibraryUseCount(), 0);
    EXPECT_EQ(fake.frees, fake.loadsGranted) << "the library stayed loaded";
    for (int n : fake.useCountsInCalls) EXPECT_EQ(n, 1) << "a setup call outside an acquired library";
    SetSetupLibraryLoader(nullptr);
    FakeSetup::current = nullptr;
  }
  FakeSetup fake;
};

TEST_F(PresenceTest, NoInterfacesIsAbsent) {
  EXPECT_FALSE(ComPortPresent(5));
  EXPECT_EQ(fake.loads, 1);
  EXPECT_EQ(fake.destroys, 1);
  EXPECT_EQ(fake.enumCalls, 1);
  EXPECT_EQ(fake.classGuidPassed && *fake.classGuidPassed == GUID_DEVINTERFACE_COMPORT, true);
  EXPECT_EQ(fake.enumeratorPassed, nullptr);
  EXPECT_EQ(fake.parentPassed, nullptr);
  EXPECT_EQ(fake.flagsPassed, 18u);
}

TEST_F(PresenceTest, MatchingInterfacesArePresentAndEveryOneIsExamined) {
  fake.interfaces = {Named("USB Serial Port (COM5)"), Named("Communications Port (COM1)"), Named("(COM5)")};
  EXPECT_TRUE(ComPortPresent(5));
  EXPECT_EQ(fake.enumCalls, 4);
  EXPECT_EQ(fake.propertyCodes, (std::vector<DWORD>{12, 12, 12}));
  EXPECT_FALSE(ComPortPresent(7));
  EXPECT_TRUE(ComPortPresent(1));
  EXPECT_EQ(fake.loads, 3);
}

TEST_F(PresenceTest, RecordsAreSizedAsWindowsRequires) {
  fake.interfaces = {Named("(COM3)"), Named("(COM4)")};
  fake.interfaces[1].firstRequired = 77;
  EXPECT_TRUE(ComPortPresent(4));
  for (DWORD s : fake.interfaceCbSizes) EXPECT_EQ(s, sizeof(SP_DEVICE_INTERFACE_DATA));
  for (DWORD s : fake.deviceCbSizes) EXPECT_EQ(s, sizeof(SP_DEVINFO_DATA));
  for (DWORD s : fake.detailCbSizes) EXPECT_EQ(s, sizeof(void*) == 4 ? 5u : 8u);
  EXPECT_EQ(fake.detailSizesPassed, (std::vector<DWORD>{40, 77}));
  for (DWORD s : fake.propertyBufferSizes) EXPECT_EQ(s, 257u);
  if (sizeof(void*) == 4) {
    EXPECT_EQ(sizeof(SP_DEVICE_INTERFACE_DATA), 28u);
    EXPECT_EQ(sizeof(SP_DEVINFO_DATA), 28u);
  }
}

TEST_F(PresenceTest, NameFallsBackThroughThePropertiesInOrder) {
  struct Row {
    FakeInterface device;
    const char* name;
    std::vector<DWORD> codes;
  };
  FakeInterface noFriendly;
  noFriendly.description = "Prolific USB-to-Serial (COM3)";
  FakeInterface emptyFriendly;
  emptyFriendly.friendly = "";
  emptyFriendly.description = "(COM3)";
  FakeInterface onlyClass;
  onlyClass.className = "Ports";
  FakeInterface onlyGuid;
  onlyGuid.classGuid = "{4D36E978-E325-11CE-BFC1-08002BE10318}";
  FakeInterface overfill;
  overfill.overfillsBuffer = true;
  const Row rows[] = {
      {Named("USB Serial Port (COM5)"), "USB Serial Port (COM5)", {12}},
      {noFriendly, "Prolific USB-to-Serial (COM3)", {12, 0}},
      {emptyFriendly, "", {12}},
      {onlyClass, "Ports", {12, 0, 7}},
      {onlyGuid, "{4D36E978-E325-11CE-BFC1-08002BE10318}", {12, 0, 7, 8}},
      {FakeInterface{}, "<Unknown Device>", {12, 0, 7, 8}},
      {overfill, nullptr, {12}},
  };
  for (const Row& r : rows) {
    fake.interfaces = {r.device};
    fake.propertyCodes.clear();
    ASSERT_TRUE(AcquireSetupLibrary());
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    device.Reserved = 1;
    TDeviceName name;
    name.fill('x');
    GetDeviceName(&fake, &device, name);
    ReleaseSetupLibrary();
    std::string expected = r.name ? r.name : std::string(256, 'A');
    EXPECT_EQ(std::string(name.data()), expected);
    EXPECT_EQ(fake.propertyCodes, r.codes) << expected;
  }
}

TEST_F(PresenceTest, PresenceFollowsTheNameThatWasRead) {
  FakeInterface noFriendly;
  noFriendly.description = "USB Serial Port (COM5)";
  FakeInterface descriptionWithoutNumber;
  descriptionWithoutNumber.description = "USB Serial Port";
  FakeInterface emptyFriendly;
  emptyFriendly.friendly = "";
  emptyFriendly.description = "USB Serial Port (COM5)";

  fake.interfaces = {noFriendly};
  EXPECT_TRUE(ComPortPresent(5));
  fake.interfaces = {descriptionWithoutNumber};
  EXPECT_FALSE(ComPortPresent(5));
  fake.interfaces = {emptyFriendly};
  EXPECT_FALSE(ComPortPresent(5));
}

TEST_F(PresenceTest, NamesWithoutANumberAnswerNoPortNumber) {
  fake.interfaces = {FakeInterface{}, Named("Modem (COM0)"), Named("(COM-3)")};
  EXPECT_FALSE(ComPortPresent(-1));
  EXPECT_FALSE(ComPortPresent(0));
  EXPECT_FALSE(ComPortPresent(-3));
}

TEST_F(PresenceTest, FailingDetailCallSkipsThatInterface) {
  struct Row {
    const char* what;
    DWORD firstRequired;
    DWORD firstError;
    bool secondFails;
  };
  const Row rows[] = {
      {"no size reported", 0, comm::ERROR_INSUFFICIENT_BUFFER, false},
      {"another error than insufficient buffer", 40, comm::ERROR_INVALID_PARAMETER, false},
      {"success instead of insufficient buffer", 40, comm::ERROR_SUCCESS, false},
      {"second call fails", 40, comm::ERROR_INSUFFICIENT_BUFFER, true},
      {"size smaller than the record's head", 2, comm::ERROR_INSUFFICIENT_BUFFER, false},
  };
  for (const Row& r : rows) {
    FakeInterface broken = Named("(COM5)");
    broken.firstRequired = r.firstRequired;
    broken.firstError = r.firstError;
    broken.secondFails = r.secondFails;
    fake.interfaces = {broken, Named("(COM6)")};
    fake.propertyCodes.clear();
    EXPECT_FALSE(ComPortPresent(5)) << r.what;
    EXPECT_TRUE(ComPortPresent(6)) << r.what;
    EXPECT_EQ(fake.propertyCodes.size(), 2u) << r.what << ": only the good interface is named";
  }
}

TEST_F(PresenceTest, EnumerationErrorEndsTheLoopWithWhatWasFound) {
  fake.interfaces = {Named("(COM5)"), Named("(COM6)"), Named("(COM7)")};
  fake.enumFailsAt = 1;
  EXPECT_TRUE(ComPortPresent(5));
  EXPECT_FALSE(ComPortPresent(6));
  EXPECT_FALSE(ComPortPresent(7));
  EXPECT_EQ(fake.enumCalls, 6);
  EXPECT_EQ(fake.destroys, 3);
}

TEST_F(PresenceTest, MissingLibraryAnswersFalseAndIsTriedAgain) {
  fake.libraryMissing = true;
  fake.interfaces = {Named("(COM5)")};
  EXPECT_FALSE(ComPortPresent(5));
  EXPECT_FALSE(ComPortPresent(5));
  EXPECT_EQ(fake.loads, 2);
  EXPECT_EQ(fake.frees, 0);
  fake.libraryMissing = false;
  EXPECT_TRUE(ComPortPresent(5));
}

TEST_F(PresenceTest, MissingEntryPointUnloadsTheLibrary) {
  fake.interfaces = {Named("(COM5)")};
  for (const char* name : kSetupEntryNames) {
    fake.missingEntry = name;
    int loads = fake.loads;
    EXPECT_FALSE(ComPortPresent(5)) << name;
    EXPECT_EQ(fake.loads, loads + 1) << name;
    EXPECT_EQ(fake.frees, fake.loadsGranted) << name;
    EXPECT_EQ(SetupLibraryUseCount(), 0) << name;
  }
  fake.missingEntry.clear();
  EXPECT_TRUE(ComPortPresent(5));
}

TEST_F(PresenceTest, FailedClassListIsAbsent) {
  fake.classDevsFails = true;
  fake.interfaces = {Named("(COM5)")};
  EXPECT_FALSE(ComPortPresent(5));
  EXPECT_EQ(fake.enumCalls, 0);
  EXPECT_EQ(fake.destroys, 0);
  EXPECT_EQ(fake.frees, 1);
}

TEST_F(PresenceTest, UseCountLoadsOnceAndFreesAtZero) {
  ASSERT_TRUE(AcquireSetupLibrary());
  ASSERT_TRUE(AcquireSetupLibrary());
  EXPECT_EQ(SetupLibraryUseCount(), 2);
  EXPECT_EQ(fake.loads, 1);
  ReleaseSetupLibrary();
  EXPECT_EQ(fake.frees, 0);
  ReleaseSetupLibrary();
  EXPECT_EQ(fake.frees, 1);
  ReleaseSetupLibrary();
  EXPECT_EQ(SetupLibraryUseCount(), 0);
  ASSERT_TRUE(AcquireSetupLibrary());
  EXPECT_EQ(fake.loads, 2);
  ReleaseSetupLibrary();
}

TEST_F(PresenceTest, PropertyReadOutsideAnAcquiredLibraryFails) {
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof(device);
  TDeviceName name;
  name.fill('x');
  EXPECT_FALSE(ReadDeviceProperty(&fake, &device, SPDRP_FRIENDLYNAME, name));
  EXPECT_EQ(name[0], '\0');
  EXPECT_TRUE(fake.propertyCodes.empty());
}

}  // namespace
