#include "platform/ProcessGroup.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

ProcessGroup::ProcessGroup() = default;

ProcessGroup::~ProcessGroup()
{
    end();
}

void ProcessGroup::enterOwnGroup()
{
    // Fails only for a session leader, which a freshly forked child is not.
    ::setpgid(0, 0);
}

void ProcessGroup::started(long long processId)
{
    m_group = processId;
}

void ProcessGroup::end()
{
    // Never 0 or 1: kill(0) and kill(-1) would reach the caller's own group or every process.
    // The id stays taken while any member of the group lives, so it names no other group
    // then; once the group is empty, only a wrap-around of process ids could give it anew.
    if (m_group > 1)
        ::kill(static_cast<pid_t>(-m_group), SIGKILL);
    m_group = 0;
}

std::vector<std::string> ChildEnvironmentNames()
{
    // PATH to find the tools a script calls; HOME for a signer's own
    // configuration and key store; the locale, so that file names outside
    // ASCII read as the caller wrote them; TMPDIR for its temporary files.
    return { "PATH", "HOME", "LANG", "LC_ALL", "LC_CTYPE", "TMPDIR" };
}
