// Package import and conversion into the station table, checked byte for
// byte against outputs worked out by hand. The TSF fixtures are written here
// in UTF-8, their records broken across lines unevenly, and turned into GBK
// by iconv.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/prompter.h"
#include "zentrix/frontend/import.h"
#include "zentrix/frontend/record_file.h"
#include "zentrix/frontend/station_table.h"
#include "zx_test_support.h"

namespace zentrix {
namespace {

using zxtest::Gbk;
using zxtest::ReadFile;
using Items = std::vector<std::string>;

// Fills a record up to its full length with empty items, or cuts it if it is longer. The tests use
// 36 items for Haidi, 32 for WinRcad and Weidi and 49 for LuxianDashi. Stream marks no record
// ends, so one record of the wrong length would shift all that follow.
Items Pad(Items items, std::size_t n) {
  items.resize(n);
  return items;
}
// Both ends are included: Seq(2, 18) gives 17 items, which with a label make the 18 of a CSV line.
Items Seq(int from, int to) {
  Items out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}
Items Cat(std::initializer_list<Items> parts) {
  Items out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
std::string Commas(int n) { return std::string(static_cast<std::size_t>(n), ','); }

// All items of all records in one stream, a line break in place of every
// seventh comma, so records break across lines at varying places.
std::string Stream(const std::vector<Items>& records, const char* eol = "\r\n") {
  std::string out;
  std::size_t k = 0;
  for (const auto& r : records) {
    for (const auto& item : r) {
      // k runs on over all records. With 36 items, breaks fall before items 8, 15, 22, 29 and 36,
      // so the next record starts as the second item of a line. A comma inside a quoted label is
      // part of its item and is not counted.
      if (k) out += (k % 7 == 0) ? eol : ",";
      out += item;
      ++k;
    }
  }
  return out + eol;
}

class ImportFixture : public ::testing::Test {
 protected:
  void WriteTsf(const std::string& utf8) { zxtest::WriteFile(job_ / "road.tsf", Gbk(utf8)); }
  std::string Out(const char* utf8Name) { return ReadFile(job_ / utf8Name); }

  zxtest::TempFolder job_;
  platform::ScriptedPrompter prompter_;
  // Declared after the prompter it refers to, so it is destroyed first and never outlives it.
  platform::ScopedPrompter scopedPrompter_{prompter_};
};

// A station is a label record followed by a value record. A label without a kilometre takes the
// last one seen, so "+180.5" becomes K1+180.5.
TEST_F(ImportFixture, HaidiImportAndConversion) {
  WriteTsf(Stream({
      Pad({"\"K1+100.000\"", "11", "12"}, 36), Pad(Cat({{"\"│注，甲,乙\""}, Seq(2, 18)}), 36),
      Pad({"\"+150\"", "21", "22"}, 36), Pad({"1", "2", "3", "0"}, 36),  // item 4 is 0: the station is dropped
      Pad({"\"│说明～无桩号\""}, 36),                                    // no "+": passed over alone
      Pad({"\"+180.5\"", "\"四一\"", "42"}, 36), Pad(Cat({{"\"b\"", "", "3", "400"}, Seq(5, 18)}), 36),
      Pad({"\"K2+000\"", "51", "52"}, 36), Pad(Cat({{"1", "2", "3", ""}, Seq(5, 18)}), 36),  // item 4 empty: dropped
  }));
  // The file was written as road.tsf, so this also checks that the name is matched without regard
  // to case.
  ASSERT_TRUE(ImportTsfFile(Package::Haidi, job_ / "ROAD.TSF", job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  // Each station takes two lines of 18 items. The last station was dropped for its empty item 4,
  // yet it closes the table: its label is rebuilt from the numbers as "K2+0", its items 2 and 3
  // (51 and 52) are blank, and its items from the fourth on come from the value record.
  EXPECT_EQ(Out("海地土石方数据.CSV"), Gbk("\"K1+100.000\",11,12" + Commas(15) +
                                           "\r\n"
                                           "\"│注，甲,乙\",2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n"
                                           "\"K1+180.5\",\"四一\",42" +
                                           Commas(15) +
                                           "\r\n"
                                           "\"b\",,3,400,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n"
                                           "\"K2+0\",,,,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n"
                                           "1,2,3,,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n"));
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "1100,999\r\n1180.5,999\r\n2000,999\r\n");

  ASSERT_TRUE(ConvertPackageCsv(job_ / "海地土石方数据.CSV", job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(Out("LJTSFBSJ.DAT"),
            Gbk("1100,\"K1+100.000\",12,11,,,,0,,0,,0,,0,,0,,0,\r\n"
                "1180.5,\"K1+180.5\",42,\"四一\",4,18,5,0.06,7,0.08,9,0.1,11,0.12,13,0.14,15,0.16,17\r\n"
                "2000,\"K2+0\",,,400,18,5,0.06,7,0.08,9,0.1,11,0.12,13,0.14,15,0.16,17\r\n"));
  auto range = ReadKmRange(job_.path());
  ASSERT_TRUE(range);
  EXPECT_EQ(range->first, 1);
  EXPECT_EQ(range->last, 1) << "2000 is a whole kilometre";
}

TEST_F(ImportFixture, WinRcadCrossedStationAndBlankAfterKilometre) {
  WriteTsf(Stream(
      {
          Pad({"\"K5+010\"", "1", "2"}, 32),
          Pad(Cat({{"\"x\""}, Seq(2, 18)}), 32),
          Pad({"1"}, 32),  // label "1": opens no station, the next is crossed
          Pad(Cat({{"\"+020\"", "\"甲\"", "7"}, Seq(104, 118)}), 32),
          Pad(Cat({{"61", "62", "63", "0"}, Seq(65, 78)}), 32),
          Pad({"\"K5+030\"", "5", "6"}, 32),
          Pad({"1", "2", "3", "0"}, 32),
      },
      "\n"));
  ASSERT_TRUE(ImportTsfFile(Package::WinRcad, job_ / "road.tsf", job_.path()));
  EXPECT_EQ(Out("WinRCAD土石方数据.CSV"), Gbk("\"K5+010\",1,2" + Commas(15) +
                                              "\r\n"
                                              "\"x\",2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18\r\n"
                                              "\"K5 +020\",\"甲\",7,0,65,66,67,68,69,70,71,72,73,74,75,76,77,78\r\n"
                                              "61,62,63,104,105,106,107,108,109,110,111,112,113,114,115,116,117,118\r\n"
                                              "\"K5+30\",,,0" +
                                              Commas(14) +
                                              "\r\n"
                                              "1,2,3,0" +
                                              Commas(14) + "\r\n"));
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "5010,999\r\n5020,999\r\n5030,999\r\n");

  // The conversion takes row 3's values from the crossed station's line 2,
  // that is from its label record.
  ASSERT_TRUE(ConvertPackageCsv(job_ / "WinRCAD土石方数据.CSV", job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  EXPECT_EQ(Out("LJTSFBSJ.DAT"),
            Gbk("5010,\"K5+010\",2,1,,,,0,,0,,0,,0,,0,,0,\r\n"
                "5020,\"K5 +020\",7,\"甲\",4,18,5,0.06,7,0.08,9,0.1,11,0.12,13,0.14,15,0.16,17\r\n"
                "5030,\"K5+30\",,,104,118,105,1.06,107,1.08,109,1.1,111,1.12,113,1.14,115,1.16,117\r\n"));
}

TEST_F(ImportFixture, KilometreLabelBeyondEightAndTwoStationsInOneLabel) {
  WriteTsf(Stream({
      Pad({"\"K00000008+100\"", "1"}, 36),  // "+" at 10: kilometre text 8, no station
      Pad({"\"+10+20\"", "21", "22"}, 36),  // two "+": two stations
      Pad({"31", "32", "33", "4"}, 36),
      Pad({"41", "42", "43", "5"}, 36),
  }));
  ASSERT_TRUE(ImportTsfFile(Package::Haidi, job_ / "road.tsf", job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  // The first label only sets the kilometre, and no value record is consumed for it. Each "+" in
  // the second label then takes a value record of its own, 31 and 41, under the same full label.
  // The closing station repeats the last one.
  EXPECT_EQ(Out("海地土石方数据.CSV"), "\"K00000008+10+20\",21,22" + Commas(15) + "\r\n31,32,33,4" + Commas(14) +
                                           "\r\n" + "\"K00000008+10+20\",21,22" + Commas(15) + "\r\n41,42,43,5" +
                                           Commas(14) + "\r\n" + "\"K8+20\",,,5" + Commas(14) + "\r\n41,42,43,5" +
                                           Commas(14) + "\r\n");
  // 8 * 1000 + 10 and 8 * 1000 + 20, the latter once more for the closing station.
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "8010,999\r\n8020,999\r\n8020,999\r\n");
}

TEST_F(ImportFixture, WeidiTwoPassesAndConversion) {
  WriteTsf(Stream({
      Cat({{"\"K3+100\"", "10", "11"}, Seq(104, 118), Items(14, "9")}),
      Pad(Cat({{"\"+200,左\"", "20", "\"二一\""}, Seq(204, 218)}), 32),
      Pad({"\"1\""}, 32),  // among the first ten records: no effect
      Pad(Cat({{"\"K3+300\"", "30", "31"}, Seq(304, 318)}), 32),
  }));
  ASSERT_TRUE(ImportTsfFile(Package::Weidi, job_ / "road.tsf", job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  std::string seq2, seq3;
  for (int i = 204; i <= 218; ++i) seq2 += "," + std::to_string(i);
  for (int i = 304; i <= 318; ++i) seq3 += "," + std::to_string(i);
  EXPECT_EQ(Out("纬地土石方数据.CSV"), Gbk("\"K3+100\",10,11" + Commas(15) + "\r\n" + Commas(2) + seq2 + "\r\n" +
                                           "\"+200,左\",20,\"二一\"" + Commas(15) + "\r\n" + Commas(2) + seq3 + "\r\n" +
                                           "\"K3+300\",30,31" + Commas(15) + "\r\n" + Commas(17) + "\r\n"));
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "3100,999\r\n3200,999\r\n3300,999\r\n");
  EXPECT_FALSE(FileExistsNoCase(job_.path(), Gbk("临时文件.DAT"))) << "the work file is deleted";

  ASSERT_TRUE(ConvertPackageCsv(job_ / "纬地土石方数据.CSV", job_.path()));
  // Row 2 shows 204, 218, 205 and 206/100 = 2.06, all from its own record. Its label had no
  // kilometre, so "K3 " is put before it, taken from chainage 3200.
  EXPECT_EQ(Out("LJTSFBSJ.DAT"),
            Gbk("3100,\"K3+100\",11,10,,,,0,,0,,0,,0,,0,,0,\r\n"
                "3200,\"K3 +200,左\",\"二一\",20,204,218,205,2.06,207,2.08,209,2.1,211,2.12,213,2.14,215,2.16,217\r\n"
                "3300,\"K3+300\",31,30,304,318,305,3.06,307,3.08,309,3.1,311,3.12,313,3.14,315,3.16,317\r\n"));
}

TEST_F(ImportFixture, LabelPositionsCountGbkCharacters) {
  // "+" is the sixth character of the second label but its eleventh byte;
  // in the third label it is the ninth character, too late for a station.
  WriteTsf(Stream({
      Pad({"\"K2+000\"", "1", "2"}, 32),
      Pad(Cat({{"\"│～│～│+5\"", "3", "4"}, Seq(104, 118)}), 32),
      Pad({"\"～～～～～～～～+7\"", "5", "6"}, 32),
  }));
  ASSERT_TRUE(ImportTsfFile(Package::Weidi, job_ / "road.tsf", job_.path()));
  EXPECT_TRUE(prompter_.asked().empty());
  std::string seq;
  for (int i = 104; i <= 118; ++i) seq += "," + std::to_string(i);
  // The second label has no kilometre of its own and uses that of the first: 2 * 1000 + 5.
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "2000,999\r\n2005,999\r\n");
  EXPECT_EQ(Out("纬地土石方数据.CSV"), Gbk("\"K2+000\",1,2" + Commas(15) + "\r\n" + Commas(2) + seq + "\r\n" +
                                           "\"│～│～│+5\",3,4" + Commas(15) + "\r\n" + Commas(17) + "\r\n"));
}

TEST_F(ImportFixture, WeidiRecordAfterALabelOneFromTheEleventhRecordOn) {
  // Nineteen filler records without a "+" open no station. They only move the label "1" past the
  // tenth record, where it starts to have an effect.
  std::vector<Items> records(19, Pad({"\"x\""}, 32));
  records.push_back(Pad({"\"1\""}, 32));   // record 20
  records.push_back(Pad({"\"+5\""}, 32));  // record 21: passed over
  records.push_back(Pad({"\"+6\""}, 32));  // record 22
  WriteTsf(Stream(records));
  ASSERT_TRUE(ImportTsfFile(Package::Weidi, job_ / "road.tsf", job_.path()));
  // No kilometre label came before, so the chainage is the metres alone. A 5 here would mean that
  // record 21 was not passed over.
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "6,999\r\n");
}

TEST_F(ImportFixture, LuxianDashiSumsAndConversion) {
  WriteTsf(Stream({
      Pad(Cat({{"\"K0+500\"", "1", "1.5", "", "9", "9", "9"}, Seq(8, 21), {"22", "99", "2"}}), 49),
      Pad(Cat({{"\"K0+600\"", "2", "3", "4", "", "", ""}, Seq(108, 121), {"100", "", ""}}), 49),
  }));
  ASSERT_TRUE(ImportTsfFile(Package::LuxianDashi, job_ / "road.tsf", job_.path()));
  std::string seq;
  for (int i = 108; i <= 121; ++i) seq += "," + std::to_string(i);
  EXPECT_EQ(Out("路线大师土石方数据.CSV"), Gbk("\"K0+500\",1,1.5" + Commas(15) + "\r\n" + Commas(2) + seq + ",100\r\n" +
                                               "\"K0+600\",2,7" + Commas(15) + "\r\n" + Commas(17) + "\r\n"));
  ASSERT_TRUE(ConvertPackageCsv(job_ / "路线大师土石方数据.CSV", job_.path()));
  EXPECT_EQ(Out("LJTSFBSJ.DAT"),
            Gbk("500,\"K0+500\",1.5,1,,,,0,,0,,0,,0,,0,,0,\r\n"
                "600,\"K0+600\",7,2,108,100,109,1.1,111,1.12,113,1.14,115,1.16,117,1.18,119,1.2,121\r\n"));
}

TEST_F(ImportFixture, EmptyTsfGivesTheClosingStationOnly) {
  WriteTsf("");
  ASSERT_TRUE(ImportTsfFile(Package::Haidi, job_ / "road.tsf", job_.path()));
  // With no record read, the closing station is still written. Its kilometre and metres are both
  // 0, but its chainage in the list stays empty.
  EXPECT_EQ(Out("海地土石方数据.CSV"), "\"K0+0\"" + Commas(17) + "\r\n" + Commas(17) + "\r\n");
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), ",999\r\n");
}

TEST_F(ImportFixture, DamagedTsfKeepsEarlierOutputsAndShowsThePackageMessage) {
  zxtest::WriteFile(job_ / "ZDMDMXZL.DAT", "earlier");
  zxtest::WriteFile(job_ / "海地土石方数据.CSV", "earlier");
  // The file ends right after a label record that opens a station.
  WriteTsf(Stream({Pad({"\"K1+100\""}, 36)}));
  // The value record due after the label never comes. The failure must show before either output
  // is replaced.
  EXPECT_FALSE(ImportTsfFile(Package::Haidi, job_ / "road.tsf", job_.path()));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("海地土石方数据文件格式有错"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("文件错误"));
  EXPECT_EQ(prompter_.asked()[0].style & platform::MB_ICONMASK, platform::MB_ICONSTOP);
  EXPECT_EQ(Out("ZDMDMXZL.DAT"), "earlier");
  EXPECT_EQ(Out("海地土石方数据.CSV"), "earlier");

  prompter_.Clear();
  // A file that does not exist gives the same kind of message as a damaged one, with the name of
  // the package asked for.
  EXPECT_FALSE(ImportTsfFile(Package::LuxianDashi, job_ / "none.tsf", job_.path()));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("路线大师土石方数据文件格式有错"));
}

// n items, the last one not empty (an empty item alone on the last line
// would be a blank line).
Items Full(Items items, std::size_t n) {
  items.resize(n);
  // Needs n of at least 1, as back() on an empty vector is undefined.
  items.back() = "9";
  return items;
}

// A package CSV file that cannot be written (a folder stands at its name)
// fails the import, and the chainage list keeps its earlier content too: a
// later conversion must not pair the old CSV file with new chainages.
TEST_F(ImportFixture, OutputsReplaceTheEarlierFilesTogetherOrNotAtAll) {
  // Weidi and LuxianDashi get two labelled records, since theirs carry label and quantities
  // together. Haidi and WinRcad get a label record and a value record.
  struct Case {
    Package package;
    const char* csv;
    std::string tsf;
  } cases[] = {
      {Package::Haidi, "海地土石方数据.CSV",
       Stream({Pad({"\"K20+100\"", "1", "2"}, 36), Full({"1", "2", "3", "4"}, 36)})},
      {Package::WinRcad, "WinRCAD土石方数据.CSV",
       Stream({Pad({"\"K20+100\"", "1", "2"}, 32), Full({"1", "2", "3", "4"}, 32)})},
      {Package::Weidi, "纬地土石方数据.CSV",
       Stream({Pad({"\"K20+100\"", "1", "2", "4"}, 32), Full({"\"K20+200\"", "1", "2", "4"}, 32)})},
      {Package::LuxianDashi, "路线大师土石方数据.CSV",
       Stream({Pad({"\"K20+100\"", "1", "2", "4"}, 49), Full({"\"K20+200\"", "1", "2", "4"}, 49)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.csv);
    zxtest::TempFolder job;
    zxtest::WriteFile(job / "ZDMDMXZL.DAT", "27000,999\r\n");
    // A folder at the CSV file's name makes that one output impossible to write, while the
    // chainage list could still be replaced.
    std::filesystem::create_directory(job / c.csv);
    zxtest::WriteFile(job / "road.tsf", Gbk(c.tsf));
    // The job folder is new for each case, but the prompter belongs to the fixture and would carry
    // messages over.
    prompter_.Clear();
    EXPECT_FALSE(ImportTsfFile(c.package, job / "road.tsf", job.path()));
    EXPECT_EQ(prompter_.asked().size(), 1u);
    EXPECT_EQ(ReadFile(job / "ZDMDMXZL.DAT"), "27000,999\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(job / c.csv));
    // Nothing but the files that were there and the work file of the two
    // passes is left in the folder.
    for (const auto& e : std::filesystem::directory_iterator(job.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_TRUE(name == "ZDMDMXZL.DAT" || name == c.csv || name == "road.tsf" || name == "临时文件.DAT") << name;
    }

    // With the folder gone the same import writes both files.
    std::filesystem::remove(job / c.csv);
    prompter_.Clear();
    EXPECT_TRUE(ImportTsfFile(c.package, job / "road.tsf", job.path()));
    EXPECT_TRUE(prompter_.asked().empty());
    // Only the first row is compared, up to its CR: five digits, a comma, 999 and the CR make ten
    // characters. The rows after it differ between packages.
    EXPECT_EQ(ReadFile(job / "ZDMDMXZL.DAT").substr(0, 10), "20100,999\r");
    EXPECT_TRUE(std::filesystem::is_regular_file(job / c.csv));
    // After a success the work file must be gone. The loop above tolerates it only after a
    // failure.
    EXPECT_FALSE(std::filesystem::exists(job / "临时文件.DAT"));
  }
}

TEST(ImportLabels, ChainageIsKilometresTimesThousandPlusMetres) {
  struct Case {
    const char* km;
    const char* metres;
    double chainage;
  } cases[] = {
      {"12", "345.6", 12345.6}, {"12", "045", 12045}, {"12", "45", 12045}, {"", "360.000", 360},
      {" 3", " 2 00", 3200},    {"12", "abc", 12000}, {"0", "500", 500},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LabelChainage(c.km, c.metres), c.chainage) << c.km << "+" << c.metres;
  // The second argument is the index of "+" counted from 0. The text between "K" and "+" is taken
  // without its blanks, and may be empty.
  EXPECT_EQ(KilometreText("K 12+345", 4), "12");
  EXPECT_EQ(KilometreText("K+1", 1), "");
}

class ConversionFixture : public ImportFixture {
 protected:
  // A CSV file of n stations with its chainage list.
  void WriteStations(int n) {
    std::string csv, zdm;
    for (int i = 1; i <= n; ++i) {
      csv += "\"K0+" + std::to_string(i) + "\",1,2" + Commas(15) + "\r\n" + Commas(3) + "4" + Commas(14) + "\r\n";
      zdm += std::to_string(i) + ",999\r\n";
    }
    zxtest::WriteFile(job_ / "a.csv", csv);
    zxtest::WriteFile(job_ / "ZDMDMXZL.DAT", zdm);
  }
};

TEST_F(ConversionFixture, TwoThousandStationsPassAndTheNextFailsKeepingTheEarlierTable) {
  WriteStations(2000);
  ASSERT_TRUE(ConvertPackageCsv(job_ / "a.csv", job_.path()));
  std::string table = Out("LJTSFBSJ.DAT");
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2000);
  EXPECT_NE(table.find("2000,\"K0+2000\",2,1,4,,"), std::string::npos);

  WriteStations(2001);
  EXPECT_FALSE(ConvertPackageCsv(job_ / "a.csv", job_.path()));
  ASSERT_EQ(prompter_.asked().size(), 1u);
  // The chainage list does exist here. Too many stations are reported with the same message as a
  // missing list.
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("找不到文件“ZDMDMXZL.DAT”"));
  EXPECT_EQ(prompter_.asked()[0].caption, Gbk("打开文件错误"));
  EXPECT_EQ(Out("LJTSFBSJ.DAT"), table);
}

TEST_F(ConversionFixture, MissingFilesGiveTheirMessages) {
  zxtest::WriteFile(job_ / "LJTSFBSJ.DAT", "earlier");
  // The CSV file is missed first, so its message comes although the chainage list is missing as
  // well.
  EXPECT_FALSE(ConvertPackageCsv(job_ / "none.csv", job_.path()));
  zxtest::WriteFile(job_ / "a.csv", "");
  EXPECT_FALSE(ConvertPackageCsv(job_ / "a.csv", job_.path()));
  ASSERT_EQ(prompter_.asked().size(), 2u);
  EXPECT_EQ(prompter_.asked()[0].text, Gbk("找不到文件“LJTSFBSJ.CSV，请先选择数据类型”"));
  EXPECT_EQ(prompter_.asked()[1].text, Gbk("找不到文件“ZDMDMXZL.DAT”"));
  EXPECT_EQ(Out("LJTSFBSJ.DAT"), "earlier");
  // An empty CSV file with its chainage list: an empty table, no message.
  zxtest::WriteFile(job_ / "zdmdmxzl.dat", "");
  EXPECT_TRUE(ConvertPackageCsv(job_ / "a.csv", job_.path()));
  EXPECT_EQ(Out("LJTSFBSJ.DAT"), "");
}

TEST_F(ConversionFixture, PrefixUsesTheListedChainageAndDivisionNeedsNumbers) {
  zxtest::WriteFile(job_ / "a.csv", Gbk("\"+999.9\",1,2" + Commas(15) + "\r\n" + Commas(5) + "\"x\"" + Commas(12) +
                                        "\r\n\"k1\",1,2" + Commas(15) + "\r\n" + Commas(17) + "\r\n"));
  zxtest::WriteFile(job_ / "ZDMDMXZL.DAT", "9999.9,999\r\n-0.5,999\r\n");
  EXPECT_FALSE(ConvertPackageCsv(job_ / "a.csv", job_.path())) << "S6 of station 1 is not a number";
  EXPECT_EQ(Out("LJTSFBSJ.DAT"), "") << "no table from a failed conversion";
  zxtest::WriteFile(job_ / "a.csv", Gbk("\"+999.9\",1,2" + Commas(15) + "\r\n" + Commas(5) + "\"12\"" + Commas(12) +
                                        "\r\n\"k1\",1,2" + Commas(15) + "\r\n" + Commas(17) + "\r\n"));
  ASSERT_TRUE(ConvertPackageCsv(job_ / "a.csv", job_.path()));
  // A quoted number does divide: "12" gives 0.12. The prefix comes from the listed chainage,
  // rounded down: 9999.9 gives K9, and -0.5 gives K-1, not K0. A small "k" does not count as a
  // kilometre, so "k1" gets the prefix too.
  EXPECT_EQ(Out("LJTSFBSJ.DAT"),
            "9999.9,\"K9 +999.9\",2,1,,,,0,,0,,0,,0,,0,,0,\r\n"
            "-0.5,\"K-1 k1\",2,1,,,,0.12,,0,,0,,0,,0,,0,\r\n");
}

TEST(StationTable, DamagedChainagesStayInRange) {
  // Values too large for an integer kilometre are held at plus or minus 10^15, because converting
  // such a double directly would be undefined.
  EXPECT_EQ(KmOfChainage(NumericValue("1e999")), 1000000000000000LL);
  EXPECT_EQ(KmOfChainage(-1e300), -1000000000000000LL);
  KmRange r = KmRangeOf(0, 1e300);
  // The limit counts as a whole kilometre, so the range ends one before it.
  EXPECT_EQ(r.last, 1000000000000000LL - 1);
}

TEST_F(ImportFixture, HugeChainageInALabel) {
  // The kilometre has more digits than a 64-bit integer can hold. Only success is asked for, not
  // any particular output.
  WriteTsf(Stream({Pad({"\"K9999999999999999999999+1\""}, 36), Pad({"1", "2", "3", "4"}, 36)}));
  ASSERT_TRUE(ImportTsfFile(Package::Haidi, job_ / "road.tsf", job_.path()));
}

TEST(StationTable, KilometreRangeRule) {
  struct Case {
    std::optional<double> first, last;
    long long kFirst, kLast;
  } cases[] = {
      {std::nullopt, std::nullopt, 0, -1},
      {500, 500, 0, 0},
      {0, 13000, 0, 12},
      {10500, 13999.5, 10, 13},
      {0, 1000, 0, 0},
      {0, 1000.5, 0, 1},
      {1200, 3000, 1, 2},
      {1200, 1999.99, 1, 1},
  };
  for (const auto& c : cases) {
    KmRange r = KmRangeOf(c.first, c.last);
    EXPECT_EQ(r.first, c.kFirst) << c.first.value_or(-1) << ".." << c.last.value_or(-1);
    EXPECT_EQ(r.last, c.kLast) << c.first.value_or(-1) << ".." << c.last.value_or(-1);
  }
}

}  // namespace
}  // namespace zentrix
