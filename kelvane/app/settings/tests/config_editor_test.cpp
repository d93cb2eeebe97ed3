/*
 * Tests the configuration page in two layers: the plain functions that check a form and fill one
 * from a configuration, and the editor state that runs them against a real notifier and table. The
 * form tests are table driven and need no event loop. The editor tests set the interface list and
 * developer mode by hand, start saves or resets as tasks, drive them to their end with finish(),
 * and then compare the collected reports, the configuration in memory and, where it matters, the
 * stored row.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "kelvane/app/settings/config_editor_state.h"
#include "kelvane/app/settings/config_form.h"
#include "kelvane/app/settings/tests/settings_test_support.h"

namespace {

// A form that passes each check, so that a case's own edit is the one cause of its failure. The
// three ports differ from each other, the address mixes upper and lower case, and the URL carries
// blanks that must be gone from the accepted configuration.
ConfigFormTexts validForm() {
  ConfigFormTexts form;
  form.manet = "0a0B0c0D";
  form.selectedInterface = "10.0.0.2";
  form.telemetryListenPort = "9100";
  form.registratorTimeout = "15";
  form.registratorFirmwareUrl = "  http://updates.local/fw  ";
  form.registratorUdpPort = "9101";
  form.videoGatePort = "30100";
  form.debugLogs = true;
  return form;
}

struct FormCase {
  const char* name;
  // A plain function pointer is enough because the edits capture nothing; each works on the fresh
  // form it is handed.
  void (*edit)(ConfigFormTexts&);
  const char* failure;  // null: accepted
};

// Besides single faults, the table pins the order of the checks: the address comes before the
// interface, the timeout before the video gate port, and all numbers are read before a range is
// looked at. The exact messages matter, since the page shows the first failure alone.
const FormCase kForms[] = {
    {"valid, lower-case hex", [](ConfigFormTexts&) {}, nullptr},
    {"blanks around the address", [](ConfigFormTexts& f) { f.manet = "  FFFFFFFF "; }, nullptr},
    {"0x prefix", [](ConfigFormTexts& f) { f.manet = "0x11000022"; }, "MANET address must be exactly 8 hex digits"},
    {"seven digits", [](ConfigFormTexts& f) { f.manet = "1100002"; }, "MANET address must be exactly 8 hex digits"},
    {"nine digits", [](ConfigFormTexts& f) { f.manet = "110000220"; }, "MANET address must be exactly 8 hex digits"},
    {"bad address and no interface: only the address",
     [](ConfigFormTexts& f) {
       f.manet = "xyz";
       f.selectedInterface.clear();
     },
     "MANET address must be exactly 8 hex digits"},
    {"no interface", [](ConfigFormTexts& f) { f.selectedInterface.clear(); }, "Select network interface"},
    {"empty listen port", [](ConfigFormTexts& f) { f.telemetryListenPort = ""; }, "Telemetry listen port is invalid"},
    {"blank timeout", [](ConfigFormTexts& f) { f.registratorTimeout = "  "; }, "Registrator timeout is invalid"},
    {"signed UDP port", [](ConfigFormTexts& f) { f.registratorUdpPort = "-1"; }, "Registrator UDP port is invalid"},
    {"video gate port too large for the stored integer",
     [](ConfigFormTexts& f) { f.videoGatePort = "2147483648"; }, "Video Gate port is invalid"},
    {"first failing number wins",
     [](ConfigFormTexts& f) {
       // Two numbers are unreadable at once; the expected message shows that the timeout is read
       // before the video gate port.
       f.registratorTimeout = "x";
       f.videoGatePort = "";
     },
     "Registrator timeout is invalid"},
    {"listen port 0: the system would pick one", [](ConfigFormTexts& f) { f.telemetryListenPort = "0"; },
     "Telemetry listen port must be between 1 and 65535"},
    {"video gate port 70000: 4464 once cut to 16 bits", [](ConfigFormTexts& f) { f.videoGatePort = " 70000 "; },
     "Video Gate port must be between 1 and 65535"},
    {"UDP port 65536", [](ConfigFormTexts& f) { f.registratorUdpPort = "65536"; },
     "Registrator UDP port must be between 1 and 65535"},
    {"unreadable numbers come before ranges",
     [](ConfigFormTexts& f) {
       // "0" reads as a number and fails only on its range, while "x" cannot be read. Checking
       // each field completely in turn would name the listen port instead.
       f.telemetryListenPort = "0";
       f.videoGatePort = "x";
     },
     "Video Gate port is invalid"},
    {"ports 1 and 65535", [](ConfigFormTexts& f) {
       f.telemetryListenPort = "1";
       f.videoGatePort = "65535";
     },
     nullptr},
    {"video gate on the listen port",
     [](ConfigFormTexts& f) { f.videoGatePort = "9100"; }, "Telemetry listen port and Video Gate port must differ"},
    {"UDP port on the listen port",
     [](ConfigFormTexts& f) { f.registratorUdpPort = "9100"; },
     "Telemetry listen port and Registrator UDP port must differ"},
    {"video gate on the UDP port",
     [](ConfigFormTexts& f) { f.videoGatePort = " 9101"; }, "Registrator UDP port and Video Gate port must differ"},
    {"the URL may be empty", [](ConfigFormTexts& f) { f.registratorFirmwareUrl = ""; }, nullptr},
};

TEST(ConfigForm, ChecksInOrderAndReportsTheFirstFailure) {
  // The three keys set here have no field in the form, so the checks at the end of the loop can
  // tell whether they were carried over from the current configuration.
  AppConfig current = AppConfig::defaults();
  current.languageCode = "es";
  current.logBufferSizeMb = 8;
  current.developerModeEnabled = true;
  for (const FormCase& c : kForms) {
    SCOPED_TRACE(c.name);
    ConfigFormTexts form = validForm();
    c.edit(form);
    const ConfigFormCheck check = checkConfigForm(form, current);
    if (c.failure) {
      EXPECT_FALSE(check.config);
      EXPECT_STREQ(check.failure, c.failure);
      // A refused form yields no configuration, so there is nothing further to compare.
      continue;
    }
    ASSERT_TRUE(check.config);
    const AppConfig& next = *check.config;
    // The expected values are worked out from the edited text, so each accepted case checks its
    // own input: "  FFFFFFFF " is trimmed and read in base 16 as 4294967295, the largest 32-bit
    // address.
    EXPECT_EQ(next.manetAddress, form.manet.trimmed().toUInt(nullptr, 16));
    EXPECT_EQ(next.networkInterfaceIp, form.selectedInterface);
    EXPECT_EQ(next.telemetryListenPort, form.telemetryListenPort.trimmed().toInt());
    EXPECT_EQ(next.videoGatePort, form.videoGatePort.trimmed().toInt());
    EXPECT_EQ(next.registratorFirmwareUpdaterUrl, form.registratorFirmwareUrl.trimmed());
    EXPECT_TRUE(next.debugLogsEnabled);
    // The keys the page does not edit keep their current values.
    EXPECT_EQ(next.languageCode, "es");
    EXPECT_EQ(next.logBufferSizeMb, 8);
    EXPECT_TRUE(next.developerModeEnabled);
  }
}

TEST(ConfigForm, TheFormOfAConfigurationShowsTheAddressInUpperCaseHex) {
  AppConfig config = AppConfig::defaults();
  EXPECT_EQ(configFormTexts(config).manet, "11000022");
  // The leading zeros must survive: 0x00ab00cd without padding would show as "AB00CD", six digits,
  // which the form check would then refuse on the next save.
  config.manetAddress = 0x00ab00cd;
  config.networkInterfaceIp = "";
  const ConfigFormTexts form = configFormTexts(config);
  EXPECT_EQ(form.manet, "00AB00CD");
  EXPECT_EQ(form.selectedInterface, "");
  EXPECT_EQ(form.telemetryListenPort, "9000");
  EXPECT_EQ(form.videoGatePort, "30000");
}

using Interfaces = ValueHolder<AsyncValue<QStringList>>;

class ConfigEditorTest : public SettingsStoreTest {
 protected:
  ConfigEditorTest() {
    AppConfig initial = AppConfig::defaults();
    initial.networkInterfaceIp = "10.0.0.2";
    // Differs from the default, which is the empty code, so a test can tell a kept language from a
    // reset one.
    initial.languageCode = "es";
    initial.debugLogsEnabled = true;
    makeConfig(initial);
    editor = std::make_unique<ConfigEditorState>(*config, interfaces, developerMode, reporter);
  }
  // Sets a finished listing: an empty argument means that no interface was found, which the editor
  // tells apart from a list still loading.
  void list(QStringList addresses) { interfaces.set(AsyncValue<QStringList>::data(std::move(addresses))); }

  Interfaces interfaces;
  ValueHolder<bool> developerMode{true};
  // Declared last and so destroyed first, while the holders and the configuration passed to it
  // still exist.
  std::unique_ptr<ConfigEditorState> editor;
};

TEST_F(ConfigEditorTest, TheChooserFollowsTheListsState) {
  using S = ConfigEditorState::InterfaceListState;
  EXPECT_EQ(editor->interfaceListState(), S::Loading);
  list({"127.0.0.1", "10.0.0.2"});
  EXPECT_EQ(editor->interfaceListState(), S::Listed);
  EXPECT_EQ(editor->selectedInterfaceIndex(), 1);
  list({});
  EXPECT_EQ(editor->interfaceListState(), S::Empty);
  EXPECT_EQ(editor->selectedInterface(), "");
  // The error is laid over the value left by the empty list, and the state must then be Failed
  // rather than Empty.
  interfaces.set(interfaces.value().withError(makeInternalError("no listing")));
  EXPECT_EQ(editor->interfaceListState(), S::Failed);
  EXPECT_NE(editor->interfacesError().indexOf("no listing"), -1);
}

struct BannerCase {
  const char* name;
  bool developerMode;
  const char* stored;
  // When false, the holder is set to loading and `list` is not used.
  bool listKnown;
  QStringList list;
  bool shown;
};

TEST_F(ConfigEditorTest, TheInterfaceLostBannerRule) {
  const BannerCase cases[] = {
      {"stored address missing", true, "10.0.0.9", true, {"10.0.0.2"}, true},
      {"listed", true, "10.0.0.2", true, {"10.0.0.2"}, false},
      {"developer mode off", false, "10.0.0.9", true, {"10.0.0.2"}, false},
      {"nothing stored", true, "", true, {"10.0.0.2"}, false},
      {"list not known yet", true, "10.0.0.9", false, {}, false},
      {"empty list", true, "10.0.0.9", true, {}, true},
  };
  for (const BannerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The editor refers to the configuration that makeConfig is about to replace, so it has to go
    // first.
    editor.reset();
    AppConfig stored = AppConfig::defaults();
    stored.networkInterfaceIp = c.stored;
    makeConfig(stored);
    interfaces.set(c.listKnown ? AsyncValue<QStringList>::data(c.list) : AsyncValue<QStringList>::loading());
    developerMode.set(c.developerMode);
    // Made after its inputs are set, so the case checks what the editor works out at its start and
    // not its reaction to a change.
    editor = std::make_unique<ConfigEditorState>(*config, interfaces, developerMode, reporter);
    EXPECT_EQ(editor->interfaceLost(), c.shown);
    if (c.shown) {
      EXPECT_EQ(editor->storedInterface(), c.stored);
    }
  }
}

// Losing the interface clears the selection, while the stored address stays and raises the banner.
// When the address comes back, the user still has to choose.
TEST_F(ConfigEditorTest, AVanishedInterfaceIsUnselectedForGoodAndSaveAsksForOne) {
  list({"10.0.0.2"});
  EXPECT_EQ(editor->selectedInterface(), "10.0.0.2");
  list({"10.0.0.3"});
  EXPECT_EQ(editor->selectedInterface(), "");
  EXPECT_TRUE(editor->interfaceLost());
  list({"10.0.0.2", "10.0.0.3"});
  EXPECT_EQ(editor->selectedInterface(), "");  // not restored when it comes back
  EXPECT_EQ(editor->selectedInterfaceIndex(), -1);

  // The stored address is listed again at this point, yet the save is refused: the form's
  // selection counts, not the stored value.
  finish(editor->saveForm());
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Select network interface")});
  editor->selectInterface("10.0.0.3");
  EXPECT_EQ(editor->selectedInterfaceIndex(), 1);
}

// Covers a save asked for twice in a row: the page must close once and nothing may be reported,
// while the language, which the form lacks, stays "es".
TEST_F(ConfigEditorTest, ASaveStoresTheFormAndClosesThePageOnce) {
  list({"10.0.0.2"});
  QSignalSpy closing(editor.get(), &ConfigEditorState::closeRequested);
  editor->setManetText("0a0b0c0d");
  editor->setVideoGatePortText("31000");
  editor->setDebugLogs(false);
  // Both saves are started before either is driven to its end, so the second meets the first still
  // under way.
  Task<> first = editor->saveForm();
  Task<> second = editor->saveForm();
  finish(std::move(first));
  finish(std::move(second));
  EXPECT_EQ(closing.count(), 1);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(config->value().manetAddress, 0x0a0b0c0du);
  EXPECT_EQ(config->value().manetAddressHex(), "0A0B0C0D");
  EXPECT_EQ(config->value().videoGatePort, 31000);
  EXPECT_FALSE(config->value().debugLogsEnabled);
  EXPECT_EQ(config->value().languageCode, "es");
}

TEST_F(ConfigEditorTest, AnInvalidFormStoresNothing) {
  list({"10.0.0.2"});
  // This text is exactly eight characters long, so a check of the length alone would let it
  // through; it fails because "x" is not a hex digit. The empty port below is a second fault that
  // must not be reported.
  editor->setManetText("0x110000");
  editor->setTelemetryListenPortText("");
  QSignalSpy closing(editor.get(), &ConfigEditorState::closeRequested);
  finish(editor->saveForm());
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("MANET address must be exactly 8 hex digits")});
  EXPECT_EQ(closing.count(), 0);
  // The starting configuration is not written to the table, so an empty result shows that no save
  // reached it.
  Result<std::optional<AppConfig>> stored = runTask(configDb->getConfig());
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored.value().has_value());
}

// A port the services could not bind as asked is refused in words that name it (or both
// ports of a colliding pair), and nothing is stored.
TEST_F(ConfigEditorTest, PortsThatCannotBeBoundAsAskedAreRefused) {
  list({"10.0.0.2"});
  QSignalSpy closing(editor.get(), &ConfigEditorState::closeRequested);
  editor->setVideoGatePortText("70000");
  finish(editor->saveForm());
  editor->setVideoGatePortText("9000");  // the listen port's
  finish(editor->saveForm());
  // The vector is compared whole, so each refused save must add exactly one report, in the order
  // of the attempts. The second collision is with the default listen port, 9000.
  EXPECT_EQ(reports, (std::vector<UserErrorReport>{errorReport("Video Gate port must be between 1 and 65535"),
                                                   errorReport("Telemetry listen port and Video Gate port must differ")}));
  EXPECT_EQ(closing.count(), 0);
  Result<std::optional<AppConfig>> stored = runTask(configDb->getConfig());
  ASSERT_TRUE(stored.ok());
  EXPECT_FALSE(stored.value().has_value());
}

// A save made while another change is still being stored keeps that change: the keys the
// page does not edit come from the newest configuration, in the state and in the table.
TEST_F(ConfigEditorTest, ASaveDuringALanguageChangeKeepsTheLanguage) {
  list({"10.0.0.2"});
  editor->setVideoGatePortText("31000");
  // Started but not finished when the save begins. The editor was made while the language was
  // "es"; a save built on a copy from that moment would write "es" back over "ar".
  Task<Status> language = config->notifier().updateLanguageCode("ar");
  Task<> saving = editor->saveForm();
  finish(std::move(language));
  finish(std::move(saving));
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(config->value().languageCode, "ar");
  EXPECT_EQ(config->value().videoGatePort, 31000);
  // Read back from the table as well, because the state in memory could be right while the last
  // row written was not.
  Result<std::optional<AppConfig>> stored = runTask(configDb->getConfig());
  ASSERT_TRUE(stored.ok() && stored.value().has_value());
  EXPECT_EQ(stored.value()->languageCode, "ar");
  EXPECT_EQ(stored.value()->videoGatePort, 31000);
}

TEST_F(ConfigEditorTest, AFailedSaveIsReportedEvenAfterThePageHasGone) {
  list({"10.0.0.2"});
  // Makes the write to the configuration table fail, so the save ends on its error path.
  refuseSaves("app_config");
  Task<> saving = editor->saveForm();
  // The editor is destroyed while its save is pending; the rest of the save must get by without it
  // and still deliver the report.
  editor.reset();
  finish(std::move(saving));
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Failed to save config")});
  EXPECT_EQ(config->value().languageCode, "es");
}

// A reset replaces what was typed as well as what was stored, and unlike a save it leaves the page
// open.
TEST_F(ConfigEditorTest, ResetStoresTheDefaultsAndRefillsTheForm) {
  list({"10.0.0.2"});
  editor->setTelemetryListenPortText("1");
  editor->setRegistratorFirmwareUrlText("http://x");
  QSignalSpy closing(editor.get(), &ConfigEditorState::closeRequested);
  finish(editor->reset());
  EXPECT_EQ(closing.count(), 0);
  EXPECT_TRUE(reports.empty());
  // Fields not set here keep their initial values and are compared too, so the typed firmware URL
  // must be gone.
  ConfigFormTexts expected;
  expected.manet = "11000022";
  expected.telemetryListenPort = "9000";
  expected.registratorTimeout = "10";
  expected.registratorUdpPort = "9001";
  expected.videoGatePort = "30000";
  expected.selectedInterface = "192.168.168.5";
  EXPECT_EQ(editor->form(), expected);
  EXPECT_EQ(editor->selectedInterfaceIndex(), -1);  // not listed: the chooser shows nothing
  // Unlike a save, a reset also covers this key, which is not on the form: "es" goes back to the
  // default.
  EXPECT_EQ(config->value().languageCode, "");
  EXPECT_TRUE(config->value().developerModeEnabled);
}

// The form may be refilled only once the defaults are stored; refilling it earlier would lose the
// typed "1" when the store fails.
TEST_F(ConfigEditorTest, AFailedResetKeepsTheFormAndReports) {
  editor->setTelemetryListenPortText("1");
  refuseSaves("app_config");
  finish(editor->reset());
  EXPECT_EQ(editor->telemetryListenPortText(), "1");
  EXPECT_EQ(reports, std::vector<UserErrorReport>{errorReport("Failed to save config")});
}

// The form is filled when the editor is made and then belongs to the user. The configuration moves
// to port 9999 here, yet the field still shows 9000 and the unsaved debug switch stays off, so a
// change from elsewhere cannot wipe out typing in progress.
TEST_F(ConfigEditorTest, LaterConfigurationChangesDoNotRefillTheForm) {
  editor->setDebugLogs(false);
  AppConfig next = config->value();
  next.telemetryListenPort = 9999;
  Status stored = runTask(config->notifier().updateConfig(next));
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(editor->telemetryListenPortText(), "9000");
  EXPECT_FALSE(editor->debugLogs());
}

}  // namespace
