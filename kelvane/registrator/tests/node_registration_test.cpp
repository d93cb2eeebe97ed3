#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "kelvane/registrator/node_registration.h"
#include "kelvane/registrator/registrator_config.h"

TEST(NodeRegistrationFinishResponse, KeysInFixedOrderCompactAndAllStrings) {
  NodeRegistrationFinishResponse r;
  r.nodeManetAddr = NodeAddress(0x12345678).toString();  // digits only: still a JSON string
  r.nodeManetKey = "00112233445566778899AABBCCDDEEFF";
  r.nodePublicKey = "ssh-ed25519 AAAA";
  r.nodePrivateKey = "-----BEGIN OPENSSH PRIVATE KEY-----\nBBBB\n-----END OPENSSH PRIVATE KEY-----";
  r.utmPublicKey = "";
  r.utmInetAddr = "192.168.168.5:9000";
  r.utmManetAddr = NodeAddress(285212706).toString();
  r.firmwareUpdaterUrl = "http://fw/\"x\"";
  EXPECT_EQ(r.toJson(),
            "{\"node_manet_addr\":\"12345678\","
            "\"node_manet_key\":\"00112233445566778899AABBCCDDEEFF\","
            "\"node_public_key\":\"ssh-ed25519 AAAA\","
            "\"node_private_key\":\"-----BEGIN OPENSSH PRIVATE KEY-----\\nBBBB\\n-----END OPENSSH PRIVATE KEY-----\","
            "\"utm_public_key\":\"\","
            "\"utm_inet_addr\":\"192.168.168.5:9000\","
            "\"utm_manet_addr\":\"11000022\","
            "\"firmware_updater_url\":\"http://fw/\\\"x\\\"\"}");
  // And a JSON reader gets the same texts back.
  QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(r.toJson())).object();
  EXPECT_EQ(o.value("node_private_key").toString().toStdString(), r.nodePrivateKey);
  EXPECT_EQ(o.value("firmware_updater_url").toString().toStdString(), r.firmwareUpdaterUrl);
}

TEST(NodeKeyTexts, ShapesOfThePublicAndPrivateKeyTexts) {
  uint8_t next = 0;
  SecureRandomFill counting = [&next](std::span<uint8_t> out) {
    for (auto& b : out) b = next++;
    return true;
  };
  Result<NodeKeyTexts> t = NodeKeyTexts::generate(counting);
  ASSERT_TRUE(t.ok());
  const std::string pubPrefix = "ssh-ed25519 ";
  ASSERT_EQ(t->publicKey.rfind(pubPrefix, 0), 0u);
  const std::string pub = t->publicKey.substr(pubPrefix.size());
  EXPECT_EQ(pub.size(), 44u);
  EXPECT_EQ(pub.back(), '=');
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(pub)).size(), 32);

  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
  const std::string end = "\n-----END OPENSSH PRIVATE KEY-----";
  ASSERT_EQ(t->privateKey.rfind(begin, 0), 0u);
  ASSERT_GE(t->privateKey.size(), begin.size() + end.size());
  EXPECT_EQ(t->privateKey.substr(t->privateKey.size() - end.size()), end);
  const std::string body = t->privateKey.substr(begin.size(), t->privateKey.size() - begin.size() - end.size());
  EXPECT_EQ(body.size(), 88u);
  EXPECT_EQ(body.substr(86), "==");
  QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(body));
  ASSERT_EQ(raw.size(), 64);
  EXPECT_EQ(uint8_t(raw[0]), 32);  // drawn after the 32 bytes of the public text

  SecureRandomFill failing = [](std::span<uint8_t>) { return false; };
  EXPECT_FALSE(NodeKeyTexts::generate(failing).ok());
}

TEST(NodeKeyTexts, SystemSourceGivesDifferentTexts) {
  Result<NodeKeyTexts> a = NodeKeyTexts::generate(systemSecureRandom());
  Result<NodeKeyTexts> b = NodeKeyTexts::generate(systemSecureRandom());
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_NE(a->publicKey, b->publicKey);
  EXPECT_NE(a->privateKey, b->privateKey);
}

TEST(ModelFromSerial, Table) {
  const std::string longest = std::string(kMaxSerialLength - 5, 'A') + ".0042";  // exactly at the bound
  struct Case {
    std::string serial;
    std::optional<std::string> model;
  };
  const Case cases[] = {
      {"AB12.HW-SIM.0042", "AB12.HW-SIM"},
      {"AB12.SW-SIM.7", "AB12.SW-SIM"},
      {"AB12.0042", "AB12"},
      {"AB12.HW-SIM", "AB12"},       // no dot after the suffix: only the first part
      {"AB12.HW-SIM..", "AB12.HW-SIM"},
      {"AB12.XW-SIM.1", "AB12"},     // not a simulator suffix
      {"AB12.hw-sim.1", "AB12"},     // the suffix is upper case
      {"AB12.", "AB12"},
      {"AB12", std::nullopt},        // no dot
      {".0042", std::nullopt},       // nothing before the dot
      {".HW-SIM.1", std::nullopt},
      {"", std::nullopt},
      {std::string("A\0\nB.1", 6), std::string("A\0\nB", 4)},  // any byte but a dot is model text
      {longest, longest.substr(0, kMaxSerialLength - 5)},
      {"A" + longest, std::nullopt},                                   // one byte over the bound
      // 40 kB: a recursive matcher overflows the stack on these.
      {std::string(40000, 'A') + ".0042", std::nullopt},
      {std::string(40000, 'A'), std::nullopt},
      {"AB12.HW-SIM." + std::string(40000, '7'), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(modelFromSerial(c.serial), c.model) << serialForLog(c.serial);
}

TEST(SerialForLog, BoundedAndPrintable) {
  EXPECT_EQ(serialForLog("AB12.HW-SIM.0042"), "AB12.HW-SIM.0042");
  EXPECT_EQ(serialForLog(std::string("A\nB\0C\x7F\xC3", 7)), "A?B?C??");
  const std::string atBound(kMaxSerialLength, 'S');
  EXPECT_EQ(serialForLog(atBound), atBound);
  EXPECT_EQ(serialForLog(std::string(40000, 'S')), atBound + "... (40000 bytes)");
}

TEST(RegistratorConfig, BuiltInAndFromAppConfig) {
  RegistratorConfig b = RegistratorConfig::builtIn();
  EXPECT_EQ(b.timeoutSeconds, 10);
  EXPECT_EQ(b.manetAddress, NodeAddress(285212706));
  EXPECT_EQ(b.host, "127.0.0.1");
  EXPECT_EQ(b.telemetryPort, 9000);
  EXPECT_EQ(b.firmwareUpdaterUrl, "");
  EXPECT_EQ(b.udpConfig, (UDPConfig{"127.0.0.1", 9001}));

  AppConfig app;
  app.registratorDefaultTimeout = 25;
  app.manetAddress = 0x0A0B0C0D;
  app.networkInterfaceIp = "10.1.2.3";
  app.telemetryListenPort = 9100;
  app.registratorFirmwareUpdaterUrl = "https://fw.example/";
  app.registratorUdpPort = 9101;
  RegistratorConfig c = RegistratorConfig::from(app);
  EXPECT_EQ(c.timeoutSeconds, 25);
  EXPECT_EQ(c.manetAddress, NodeAddress(0x0A0B0C0D));
  EXPECT_EQ(c.host, "10.1.2.3");
  EXPECT_EQ(c.telemetryPort, 9100);
  EXPECT_EQ(c.firmwareUpdaterUrl, "https://fw.example/");
  EXPECT_EQ(c.udpConfig, (UDPConfig{"10.1.2.3", 9101}));
}
