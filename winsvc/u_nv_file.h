// u_nv_file: the system's file class. It opens one file at a time with the runtime's file modes,
// access, locks and write modes, reads and writes text (Windows-1252 in the file, UTF-8 in the
// process) or bytes in line or stream mode, and offers path, directory, copy, move, listing,
// file-time and folder-change functions and the system's temporary folder.
//
// Windows paths ("\quorin\temp\x.txt") are mapped under the drive root by platform/win. The
// locks of open work as Windows share modes between every u_nv_file of every process (byte-range
// locks on the open file description, far beyond the data); programs that do not use this class
// are not held off. A failing call keeps the Windows error code (getlasterror,
// getlasterrorstring) and answers false, -1 or null; nothing throws. Not a general file API:
// no asynchronous or memory-mapped access, no desktop (the desktop functions fail).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/datetime.h"
#include "platform/runtime/value.h"
#include "platform/win/paths.h"
#include "winsvc/u_nv_winapi_gen.h"

namespace quorin {

// The runtime's enumerations of file functions.
enum class filemode { linemode, streammode, textmode };
enum class fileaccess { read, write };
enum class filelock { lockreadwrite, lockread, lockwrite, shared };
enum class writemode { append, replace };
enum class seektype { frombeginning, fromcurrent, fromend };

// The temporary folders u_nv_file remembers for one runtime session ("?": not asked yet). Keep
// one in the session's state and hand it to the objects of that session.
struct u_nv_file_temp_paths {
  std::string ss_temp_path = "?";
  std::string ss_temp_path_exportacao = "?";
};

class u_nv_file : public u_nv_winapi_gen {
 public:
  static constexpr std::int32_t max_read_bytes = 32765;
  static constexpr std::int32_t nothing_to_read = -100;
  // The Windows values of the class's constants, for callers that pass them on.
  static constexpr std::uint32_t generic_read = 0x80000000u;
  static constexpr std::uint32_t generic_readwrite = 0xC0000000u;
  static constexpr std::int32_t invalid_handle_value = -1;
  static constexpr std::int32_t file_share_no = 0;
  static constexpr std::int32_t file_share_read = 1;
  static constexpr std::int32_t file_share_write = 2;
  static constexpr std::int32_t file_share_all = 3;
  static constexpr std::int32_t file_share_delete = 4;
  static constexpr std::int32_t create_always = 2;
  static constexpr std::int32_t open_existing = 3;
  static constexpr std::int32_t open_always = 4;
  static constexpr std::int32_t file_begin = 0;
  static constexpr std::int32_t file_current = 1;
  static constexpr std::int32_t file_end = 2;
  static constexpr std::int32_t invalid_set_file_pointer = -1;
  static constexpr std::int32_t file_flag_backup_semantics = 0x02000000;

  // The caller prepares an invoice export: gettemppath answers the export folder.
  bool ib_exportacao_fatura = false;

  // Paths under the drive root of QUORIN_DRIVE; without `session_paths` the temporary folder is
  // looked up on every call instead of once per session.
  u_nv_file();
  explicit u_nv_file(platform::win::DriveMap drive, u_nv_file_temp_paths* session_paths = nullptr);
  ~u_nv_file() override;
  u_nv_file(const u_nv_file&) = delete;
  u_nv_file& operator=(const u_nv_file&) = delete;

  // ---- open, close, handles -------------------------------------------------------------------
  // Opens the file: read access opens an existing file; write access with append opens or
  // creates it and moves to its end, with replace creates or empties it (and may also read).
  // The lock says what others may do meanwhile: lockreadwrite nothing, lockread write only,
  // lockwrite read only, shared both; an open that conflicts fails with error 32. The object
  // holds one file: a file still open is closed first (it would otherwise stay open unowned).
  bool open(const std::string& filename, filemode filemode, fileaccess fileaccess,
            filelock filelock, writemode writemode);
  bool open(const std::string& filename, filemode filemode, fileaccess fileaccess,
            filelock filelock);
  bool open(const std::string& filename, filemode filemode, fileaccess fileaccess);
  bool open(const std::string& filename, filemode filemode);
  bool open(const std::string& filename);
  // Closes the duplicate handle and the file. False (error 6) when no file is open; a close the
  // host reports as failed still releases the file, answers false and keeps the error.
  bool close();
  bool isopen() const { return i_nfilehandle >= 0; }
  bool iswriteable() const { return isopen() && i_nfileaccess == fileaccess::write; }
  // The descriptor of the open file; null when none.
  std::optional<std::int32_t> gethandle() const;
  // Adopts a copy of a descriptor opened elsewhere (a pipe end) as the open file, in stream
  // mode; the caller keeps and closes its own. A file open before is closed first.
  void sethandle(std::int32_t al_handle);
  // An inheritable duplicate of the handle, closed by close(); -1 with the error kept.
  std::int32_t getduplicatehandle();
  // The full Windows path recorded at open; null when no file is open.
  std::optional<std::string> getfullpathname() const;
  std::int32_t getlasterror() const { return static_cast<std::int32_t>(i_nlasterror); }
  std::string getlasterrorstring() const { return formatmessagestring(getlasterror()); }

  // ---- reading and writing (null when no file is open) ----------------------------------------
  // Up to 32,765 bytes; in line mode one line, without its break (CR, LF, CR LF or LF CR; a
  // break cut by the end of a read is still taken as one), however long the line is, and the
  // next read starts after the break. Answers the bytes read from the file (in line mode also
  // those beyond the line), -100 when nothing is left, -1 on an error (output emptied).
  std::optional<std::int32_t> read(platform::rt::Blob& lpbuffer);
  std::optional<std::int32_t> read(std::string& lpbuffer);
  // Everything from the current position to the end: -100 when the file's whole length was
  // read (an empty file too), -1 otherwise.
  std::optional<std::int32_t> readall(platform::rt::Blob& lpbuffer);
  std::optional<std::int32_t> readall(std::string& lpbuffer);
  // Writes every byte (text as Windows-1252; a character without a byte there becomes '?'), in
  // line mode followed by CR LF: the bytes written, -1 on an error.
  std::optional<std::int32_t> write(const std::string& lpbuffer);
  std::optional<std::int32_t> write(const platform::rt::Blob& lpbuffer);
  std::optional<std::int32_t> writeall(const platform::rt::Blob& lpbuffer);
  std::optional<std::int32_t> writeall(const std::string& lpbuffer);
  std::optional<std::int32_t> writeall_padrao(const std::string& lpbuffer);
  // At most the first `al_chunk_size` bytes (in line mode followed by CR LF).
  std::optional<std::int32_t> write_blob(const platform::rt::Blob& lpbuffer,
                                         std::int32_t al_chunk_size);
  std::optional<std::int32_t> writeall_blob(const platform::rt::Blob& lpbuffer);
  // The new position, -1 on an error.
  std::optional<std::int64_t> seek(std::int64_t position, seektype origim);
  // The file's size.
  std::optional<std::int64_t> length();

  // ---- files and directories by name ----------------------------------------------------------
  // A file (not a folder) of that name exists.
  bool exists(const std::string& lpfilepath) const;
  bool directoryexists(const std::string& p_spath) const;
  // One level: the parent must exist (error 3 otherwise, 183 when it exists already).
  bool createdirectory(const std::string& lpnewdirectory);
  // Fails with 32 while the file is open through this class anywhere.
  bool remove(const std::string& lpfilepath);
  // Copies the file (its bytes, permissions and last-write time) into place as a whole: the
  // target never holds half a copy. With `bfailifexists` an existing target fails with 80.
  bool copy(const std::string& lpexistingfilename, const std::string& lpnewfilename,
            bool bfailifexists);
  bool copy(const std::string& lpexistingfilename, const std::string& lpnewfilename);
  // Moves a file or folder. With `lbreplaceexisting` an existing target file is replaced in one
  // step (it is never deleted before the move is sure); without it fails with 183.
  bool move(const std::string& lpsourcefilename, const std::string& lpdestfilename,
            bool lbreplaceexisting);
  // The file gets the name `lpnewfilename` in its own folder (or in `lpnewfilepath`), never
  // replacing; a name that would leave that folder fails with 123.
  bool rename(const std::string& lpfilepath, const std::string& lpnewfilename);
  bool rename(const std::string& lpfilepath, const std::string& lpnewfilename,
              const std::string& lpnewfilepath);
  // Copies a folder tree breadth first, replacing files. 0 when everything was copied, -1 when
  // something failed (the rest is still copied; the first error is kept). A target inside the
  // source is refused (87).
  std::int32_t copynested(const std::string& as_dirsource, const std::string& as_dirdestin);
  // Starts a listing ("\folder\*", "\folder\*.txt", names matched without regard to case as on
  // Windows, "." and ".." included) and gives the first name; false when nothing matches (2) or
  // the folder is missing (3).
  bool dirlist(const std::string& searchstring, std::string& firstresult);
  // The next name; at the end the listing is closed and false answered (18).
  bool dirlist(std::string& firstresult);
  // This object's current folder as a Windows path (the process's own current folder is not
  // changed by setcurrentdirectory: it is shared by every session of the process).
  std::optional<std::string> getcurrentdirectory();
  std::int32_t setcurrentdirectory(const std::string& lpcurrentdirectory);
  // "\QUORIN\TEMP\", or "\QUORIN\TEMP_TISS\" with the export switch, created when missing.
  std::string gettemppath();
  // Creation (the last write when the file system keeps no birth time), last access and last
  // write, in UTC to the millisecond. False, outputs unchanged, when the file cannot be opened
  // with the default lock (another holder) or its times cannot be read.
  bool gettimes(const std::string& as_file_path, platform::rt::DateTime& adthr_creation_time,
                platform::rt::DateTime& adthr_last_access_time,
                platform::rt::DateTime& adthr_last_write_time);
  // Files here carry no Windows version resource: false (2 for a missing file, else 50).
  bool getfileversioninfo(const std::string& filename, stc_file_version_info& fileverinfo);
  bool getfileversioninfo(stc_file_version_info& fileverinfo);
  // Waits until files of the folder are written (or land in it by a rename, as a copy's file
  // does: reported under its own name, never a temporary one), then gives the distinct names
  // (in the order first seen). The folder stays watched for the second form, which waits again
  // and also reports what changed in between. False with the error kept when the folder cannot be
  // watched (the second form without a first: 6).
  bool dirchanges(const std::string& as_path, std::vector<std::string>& as_changes);
  bool dirchanges(std::vector<std::string>& as_changes);

  // ---- paths ----------------------------------------------------------------------------------
  // "\quorin\quorin.ini" gains the drive: "C:\quorin\quorin.ini".
  std::string getfullpathname(const std::string& lppath) const;
  // The path as given when it exists (there are no short names here); 255 blanks otherwise,
  // as the prepared buffer of the Windows call.
  std::string getlongpathname(const std::string& lppath);
  // The folder (before the last "\") and the file name (after it): 1; null for a null path,
  // outputs untouched.
  std::optional<std::int32_t> splitfullpathname(const std::optional<std::string>& lpfullpath,
                                                std::string& lppath, std::string& lpfilename) const;
  std::string addbackslash(const std::string& path) const;
  // The extension with its point, "" when there is none.
  std::string findextension(const std::string& as_path) const;
  // Looks for the file in `as_other_dirs` (Windows paths), then in the folders of PATH; found:
  // `as_file` becomes its full path (a Windows path, or the host path for a PATH folder). A name
  // ending in ".exe" that is not there as given also finds the program without the ending, as
  // createprocess runs it (the path found is then the program's).
  bool pathfindonpath(std::string& as_file, const std::vector<std::string>& as_other_dirs);
  bool pathfindonpath(std::string& as_file);

  // ---- desktop: there is no interactive user on the server ------------------------------------
  bool browseforfolder(const std::string& as_title, const std::string& as_rootfolder,
                       std::string& as_folderpath);
  std::optional<std::string> getdesktoppath();
  std::optional<std::string> getmydocumentspath();

 private:
  std::optional<std::int32_t> read_bytes(std::string& out, bool whole_file);
  std::optional<std::int32_t> write_bytes(std::string bytes, std::size_t chunk);
  void forget_file();
  bool move_host(const std::string& from, const std::string& to, bool replace);
  std::string respelled_target(const std::string& from, const std::string& to,
                               const std::string& written) const;
  bool rename_into(const std::string& from, const std::string& folder, const std::string& name);
  void fail(platform::win::ErrorCode code) { i_nlasterror = code; }
  void fail_errno(int err, bool creating_directory = false);
  // The host path of a Windows path.
  std::string host(const std::string& windows_path) const;
  std::string folder_temp_path(bool exportacao);

  platform::win::DriveMap i_drive;
  u_nv_file_temp_paths* i_session_paths = nullptr;

  int i_nfilehandle = -1;
  int i_nfilehandleduplicate = -1;
  std::optional<std::string> i_sfilefullpath;
  platform::win::ErrorCode i_nlasterror = 0;
  fileaccess i_nfileaccess = fileaccess::read;
  filemode i_nfilemode = filemode::linemode;

  std::vector<std::string> i_findnames;  // the names of the listing in progress
  std::size_t i_findnext = 0;
  bool ib_finding = false;

  int ih_dir = -1;  // inotify descriptor of the watched folder
};

}  // namespace quorin
