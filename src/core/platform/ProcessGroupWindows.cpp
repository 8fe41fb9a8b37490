#include "platform/ProcessGroup.h"

#include <windows.h>

namespace {

std::string LastErrorText(const char *what)
{
    return std::string(what) + " failed (Windows error " + std::to_string(GetLastError()) + ")";
}

} // namespace

ProcessGroup::ProcessGroup()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job) {
        m_error = LastErrorText("CreateJobObject");
        return;
    }
    m_job = job;
    // Closing the last handle of the job ends every process in it.
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        m_error = LastErrorText("SetInformationJobObject");
        return;
    }

    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    auto *attributes = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    if (!attributes) {
        m_error = "no memory for the process attributes";
        return;
    }
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        m_error = LastErrorText("InitializeProcThreadAttributeList");
        HeapFree(GetProcessHeap(), 0, attributes);
        return;
    }
    m_attributes = attributes;
    // The attribute keeps a pointer to the handle: m_job lives as long as the list.
    if (!UpdateProcThreadAttribute(
            attributes, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &m_job, sizeof(HANDLE), nullptr, nullptr)) {
        m_error = LastErrorText("UpdateProcThreadAttribute");
        return;
    }
    m_startupInfo = new STARTUPINFOEXW {};
}

ProcessGroup::~ProcessGroup()
{
    if (m_job)
        CloseHandle(static_cast<HANDLE>(m_job));
    if (m_attributes) {
        DeleteProcThreadAttributeList(static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes));
        HeapFree(GetProcessHeap(), 0, m_attributes);
    }
    delete static_cast<STARTUPINFOEXW *>(m_startupInfo);
}

void ProcessGroup::prepare(void *&startupInfo, unsigned long &flags)
{
    if (!m_error.empty() || !m_startupInfo)
        return;
    auto *extended = static_cast<STARTUPINFOEXW *>(m_startupInfo);
    extended->StartupInfo = *static_cast<STARTUPINFOW *>(startupInfo);
    extended->StartupInfo.cb = sizeof(STARTUPINFOEXW);
    extended->lpAttributeList = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_attributes);
    startupInfo = &extended->StartupInfo;
    flags |= EXTENDED_STARTUPINFO_PRESENT;
}

void ProcessGroup::started(long long)
{
    // The child was created in the job: nothing to add.
}

void ProcessGroup::end()
{
    if (m_job)
        TerminateJobObject(static_cast<HANDLE>(m_job), 1);
}

std::vector<std::string> ChildEnvironmentNames()
{
    // What cmd.exe needs to run a .cmd script (COMSPEC, PATH, PATHEXT) and a
    // program needs to load its system libraries (SystemRoot, windir,
    // SystemDrive), its temporary files, the user's profile folders where a
    // signer keeps its configuration and certificate store, the program
    // folders where its parts are installed, and the processor a runtime
    // chooses its code for.
    return { "PATH", "PATHEXT", "COMSPEC", "SystemRoot", "windir", "SystemDrive", "TEMP", "TMP", "USERPROFILE",
        "APPDATA", "LOCALAPPDATA", "HOMEDRIVE", "HOMEPATH", "ProgramData", "ProgramFiles", "ProgramFiles(x86)",
        "ProgramW6432", "CommonProgramFiles", "CommonProgramFiles(x86)", "PROCESSOR_ARCHITECTURE",
        "NUMBER_OF_PROCESSORS" };
}
