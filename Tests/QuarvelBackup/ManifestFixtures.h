/*
 * Provides one fixed manifest both as a BackupManifest and as its exact JSON text, so a test can
 * compare encoding and decoding against the same data. The two must be changed together, because
 * the text repeats each value of the struct.
 */
#pragma once

#include <string>

#include "QuarvelBackup/BackupManifest.h"

namespace quarvel::testing {

inline const std::string sampleId = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
inline const std::string abcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
inline const std::string emptyDigest =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// A folder holding a file and a link, as creation records it.
inline BackupManifest sampleManifest() {
  BackupManifest manifest;
  manifest.id = sampleId;
  // The fraction .25 has an exact binary form, so the number prints as 787654321.25 with no
  // rounding digits.
  manifest.completedAt = 787654321.25;
  manifest.source = "/home/ana/Documentos";
  manifest.retentionDays = 90;
  // Modes are octal here and decimal in the JSON: 0755 becomes 493, 0644 becomes 420 and 0777
  // becomes 511. An entry without a link target leaves the "link" key out of the text, while empty
  // digests and attributes are still written.
  manifest.entries = {
      {"Fotos", "directory", 0, 0755, 1700000000, 0, "", {}, std::nullopt},
      {"Fotos/año.txt",
       "file",
       3,
       0644,
       1700000001,
       999999999,
       abcDigest,
       {{"user.xdg.origin.url", emptyDigest}},
       std::nullopt},
      {"Fotos/último", "link", 0, 0777, 1700000002, 5, "", {}, "año.txt"},
  };
  return manifest;
}

// Its bytes, byte for byte.
inline const std::string sampleManifestJSON =
    R"({"schema":1,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","completedAt":787654321.25,)"
    R"("source":"/home/ana/Documentos","retentionDays":90,"entries":[)"
    R"({"path":"Fotos","kind":"directory","bytes":0,"mode":493,"modified":1700000000,"nanos":0,)"
    R"("digest":"","attributes":{}},)"
    R"({"path":"Fotos/año.txt","kind":"file","bytes":3,"mode":420,"modified":1700000001,)"
    R"("nanos":999999999,"digest":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",)"
    R"("attributes":{"user.xdg.origin.url":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}},)"
    R"({"path":"Fotos/último","kind":"link","bytes":0,"mode":511,"modified":1700000002,"nanos":5,)"
    R"("digest":"","attributes":{},"link":"año.txt"}]})";

}  // namespace quarvel::testing
