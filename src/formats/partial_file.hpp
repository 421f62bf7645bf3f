// A file written under a plain temporary name beside the file it becomes, and put in place whole.
//
// A PRX file is written to ".NAME.partial" in the folder of NAME, and only
// when the conversion has ended is it synced, renamed over NAME and its
// folder synced: whatever ends the run before (a kill, a power cut, a full
// disk), NAME is either the file it was before the run, or missing as it
// was, or the whole new file. A run ended by SIGINT, SIGTERM, SIGHUP or
// SIGQUIT removes its partial files (see open_partial_file); one left by
// SIGKILL is replaced by the next run over the same name.
//
// A destination that exists and is no regular file (a device such as
// /dev/null, a FIFO) cannot be replaced and is written in place, as it
// always was; a link is followed, so that the file it reaches is replaced
// and the link stays.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "formats/system_files.hpp"

namespace tracekit {

// Writes straight to a descriptor, without a buffer of its own (the PRX
// writer gathers its records itself); a refused write fails the stream, with
// the system's reason in errno.
class DescriptorBuffer : public std::streambuf {
public:
    int descriptor = -1;
    // Set for a file that is synced before it is put in place: what is
    // written is handed to the disk every writeback_step bytes, so that the
    // sync at the end waits for the last part alone, not for the whole file.
    bool early_writeback = false;
    long long bytes_written = 0;  // since the descriptor was set
    long long handed_over = 0;    // of those, the bytes whose writeback has been started
    int write_error = 0;          // errno of the first refused write since the descriptor was set

protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int_type overflow(int_type c) override;
};

// The bytes of a partial file whose writeback to the disk is started at a
// time: large enough that starting it costs nothing beside writing them.
// Against no early writeback, a file of 300,000 ionograms converted on 15
// cores took 1.05 s of wall time in place of 1.25 s (medians of 3).
constexpr long long writeback_step = 8LL * 1024 * 1024;

// One file on its way to its name.
class PartialFile {
public:
    PartialFile() = default;
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // Removes the partial file unless it was put in place.
    ~PartialFile();

    // The stream to write the file's content to; failed when a write failed.
    std::ostream& stream() { return stream_; }
    // True from a successful open until the file is put in place or removed.
    bool is_open() const { return buffer_.descriptor >= 0; }
    // The name the file becomes, as given.
    const std::string& name() const { return name_; }
    // The name it is written under meanwhile: ".NAME.partial" beside the
    // destination; empty for a destination written in place.
    const std::string& partial_name() const { return partial_name_; }

private:
    friend void open_partial_file(PartialFile&, const std::string&, const FileIdentity*);
    friend void put_partial_file_in_place(PartialFile&);
    friend void remove_partial_file(PartialFile&);

    std::string name_;
    std::string destination_;   // NAME with a last link followed
    std::string partial_name_;
    int registration_ = -1;     // its place among the files a termination signal removes
    DescriptorBuffer buffer_;
    std::ostream stream_{&buffer_};
};

// The name a file is written under before it is put in place: ".NAME.partial"
// in the folder of NAME (the folder part of the name kept as given).
std::string partial_file_name(const std::string& name);

// Opens a file to be written from its beginning and put in place whole.
//
//   file   out  open on success
//   name   in   the file it becomes, as given
//   input  in   the identity of the open input that the file is made from,
//               or nullptr; a destination that is that same file is refused
//
// Replaces a partial file a killed run left. Throws FileOpenError, naming
// `name`, with the system's reason ("Is a directory", "Permission denied"
// for a destination that cannot be written), or "it is the file being read"
// for a destination that is the input.
void open_partial_file(PartialFile& file, const std::string& name, const FileIdentity* input = nullptr);

// Opens a PRX file to be written (see open_partial_file).
void open_prx_output(PartialFile& file, const std::string& name, const FileIdentity* input = nullptr);

// Puts what was written in place: syncs the file to disk, renames it over
// its name and syncs the folder. Throws FileWriteError, naming the file,
// with the system's reason, when that fails or a write to the stream has
// failed: then the partial file is removed and the name left as it was. A
// file written in place is only closed (and its failure thrown).
void put_partial_file_in_place(PartialFile& file);

// Removes the partial file, leaving the name as it was; nothing when it is
// not open.
void remove_partial_file(PartialFile& file);

// Holds the name of a file of the run that a termination signal (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT) removes: a partial file, or the lock file of a
// trace data file. Waits while another writer of the process holds the same
// name. Returns the slot that forget_at_termination gives back, before the
// run removes or keeps the file itself.
int remove_at_termination(const std::string& name);

// Gives back a slot of remove_at_termination (set to -1); nothing for -1.
void forget_at_termination(int& slot);

}  // namespace tracekit
