/*
 * Fills the list from the current path and pattern, reporting whether reading succeeded.
 */
#include "platform/file_list_box.h"

#include "platform/file_system.h"

bool FileListBox::refresh()
{
    bool ok = false;
    setItems(FileSystem::listFiles(m_path, m_pattern, &ok));
    return ok;
}
