// The stand-in of the PDFCreator automation server "PDFCreator.clsPDFCreator": the members the
// PDFCreator back-end calls, over a program of ours (PDFCreator.exe, pdfcreator_program.cpp) that
// converts the PostScript jobs of the printer "PDFCreator" (a SPOOL: port of the printer store)
// with Ghostscript into the options' folder and name. Switches under
// "HKEY_LOCAL_MACHINE\SOFTWARE\PDFCreator\Standin" make it fail ("Fail" = "1": cstart answers
// FALSE with an error), stall ("Stall" = "1": jobs are never taken), misname ("Misname" = "bare",
// "double" or "lose": the file without extension, with ".pdf.pdf", or no file at all) or raise
// an automation error in one member ("RaiseAt" = the member's name). Not the real program: no
// dialogs, no other output formats, no printer driver.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/runtime/classdef.h"
#include "platform/runtime/object.h"
#include "platform/win/paths.h"

namespace quorin {

// "cerror": the error of the last failed start.
class clspdfcreatorerror : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(clspdfcreatorerror)
 public:
  std::int32_t number = 0;
  std::string description;
};

// "coptions": the options object; written back with a put of "coptions".
class clspdfcreatoroptions : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(clspdfcreatoroptions)
 public:
  std::string autosavedirectory;
  std::string autosavefilename;
  std::int32_t useautosavedirectory = 0;
  std::int32_t useautosave = 0;
  std::int32_t autosaveformat = 0;
  std::int32_t optionsvisible = 1;
  std::int32_t logging = 0;

  // The values of `other` (runtime objects are not copied as a whole).
  void copy_values(const clspdfcreatoroptions& other);
};

class clspdfcreator : public platform::rt::Object {
  QUORIN_DECLARE_CLASS(clspdfcreator)
 public:
  static constexpr const char* switches_key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\PDFCreator\\Standin";
  static constexpr const char* state_folder = "\\quorin\\pdfcreator\\";

  ~clspdfcreator() override;

  bool cstart(const std::string& params);
  void cclearcache();
  void cdeleteprintjob(std::int32_t n);

  std::shared_ptr<platform::rt::Object> get_cerror() const;
  std::shared_ptr<platform::rt::Object> get_coptions() const;
  bool set_coptions(std::shared_ptr<platform::rt::Object> value);
  std::int32_t get_ccountofprintjobs() const;
  bool get_cprinterstop() const;
  void set_cprinterstop(bool stop);

 private:
  platform::win::DriveMap drive() const;
  std::string switch_value(const std::string& name) const;
  void raise_at(const std::string& member) const;
  std::string spool_folder() const;  // host path, "" when the printer has no SPOOL: port
  void reap();

  std::shared_ptr<clspdfcreatoroptions> options_ = std::make_shared<clspdfcreatoroptions>();
  std::int32_t error_number_ = 0;
  std::string error_description_;
  pid_t program_ = -1;
};

}  // namespace quorin
