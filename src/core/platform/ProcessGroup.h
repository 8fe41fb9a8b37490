#pragma once

#include <string>
#include <vector>

// A child program started apart from its caller, so that everything it starts
// can be ended with it. On POSIX the child leads a process group of its own;
// on Windows it is created inside a job object, so that its children belong
// to the job from their start.
//
// Use: make a group, give the start of the child to prepare (Windows) or
// enterOwnGroup (POSIX, in the child), report the started child's process id,
// and end the group at the time limit or once the child has ended. Destroying
// the group ends what is left of it.
class ProcessGroup
{
public:
    ProcessGroup();
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup &) = delete;
    ProcessGroup &operator=(const ProcessGroup &) = delete;

    // Empty when a child can be started in the group; else why not.
    const std::string &error() const { return m_error; }

#ifdef _WIN32
    // Adjusts the arguments of CreateProcessW so that the child is created in
    // the job: startupInfo (a STARTUPINFOW*) is replaced by this group's
    // extended form of it, and flags gain EXTENDED_STARTUPINFO_PRESENT. The
    // group must outlive the CreateProcessW call.
    void prepare(void *&startupInfo, unsigned long &flags);
#else
    // Called in the child between fork and exec: it leads a new group whose
    // id is its process id. Only async-signal-safe calls.
    static void enterOwnGroup();
#endif

    // The child has started with this process id.
    void started(long long processId);
    // Ends every process of the group still running; harmless when none is.
    void end();

private:
    std::string m_error;
#ifdef _WIN32
    void *m_job = nullptr;
    void *m_attributes = nullptr; // the attribute list naming the job
    void *m_startupInfo = nullptr; // STARTUPINFOEXW
#else
    long long m_group = 0;
#endif
};

// The names of the caller's environment variables that a child program on
// this system needs to start and to run; a child gets these and no others.
std::vector<std::string> ChildEnvironmentNames();
