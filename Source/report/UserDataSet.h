// UserDataSet: a data set whose records live with the program that prints.
// The engine only counts through them; the value callback reads RecNo() to
// find the record it must answer for.
#pragma once

#include <string>

namespace qgx::report {

class UserDataSet {
 public:
  UserDataSet(std::string userName, int recordCount) : UserName(std::move(userName)), RangeEndCount(recordCount) {}

  std::string UserName;
  // Number of records; record n (from 0) stands for the printer's n-th item.
  int RangeEndCount = 0;

  // The record being printed, from 0; 0 before and after a run.
  int RecNo() const { return FRecNo; }
  void SetRecNo(int recNo) { FRecNo = recNo; }

 private:
  int FRecNo = 0;
};

}  // namespace qgx::report
