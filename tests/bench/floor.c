/* The floor of a benchmark case: what any tool that turns project files into
 * a makefile and a response file in this folder and starts MAKE.EXE on them
 * cannot avoid while it keeps the tool's DOS behaviour and its crash-safe
 * writes, and nothing else:
 *
 *   floor ONE PROJECT MAKEFILE_BYTES RESPONSE_BYTES MAKE_FOLDER
 *   floor ALL SUFFIX MAKEFILE_BYTES RESPONSE_BYTES MAKE_FOLDER
 *
 * ONE makes the one project file PROJECT, ALL every file of the folder whose
 * name ends in SUFFIX, in byte order. For each run: one listing of the
 * folder (which finds the leftovers of ended runs and, for ALL, the
 * projects); then per project: the project file found by its upper-cased
 * name the DOS way and read whole; each output checked by one stat and a
 * write check; two temporary files created exclusively beside them and
 * written with as many bytes as the tool's outputs hold, in 64 KB blocks,
 * closed (not forced to the disk); the folder's lock; the old outputs kept
 * by a hidden link; the two renames, the response file first; the links
 * removed; MAKE.EXE looked for the DOS way in the current folder and, when
 * it is not there, by one stat of MAKE_FOLDER (a PATH folder resolved
 * before) and one of its MAKE.EXE, started with its one argument and waited
 * for; the lock given back. Exits 1 when a step fails.
 *
 * "The DOS way" is what the DOS behaviour requires of a name looked up in a
 * folder, at a cost that does not grow with the folder: the exact name,
 * then its case variants in byte order, a stat each, until one is there. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static char block[1 << 16];

static int fail(const char* what) {
    perror(what);
    return 0;
}

static int write_bytes(int fd, long n) {
    while (n > 0) {
        size_t chunk = n < (long)sizeof block ? (size_t)n : sizeof block;
        ssize_t w = write(fd, block, chunk);
        if (w <= 0) return 0;
        n -= w;
    }
    return 1;
}

/* Looks name up in the current folder the DOS way; the entry found is left
 * in found. */
static int dos_lookup(const char* name, char* found) {
    struct stat st;
    size_t n = strlen(name), letters = 0, at[64];
    strcpy(found, name);
    if (lstat(found, &st) == 0) return 1;
    for (size_t i = 0; i < n && letters < 64; ++i)
        if ((name[i] >= 'A' && name[i] <= 'Z') || (name[i] >= 'a' && name[i] <= 'z')) at[letters++] = i;
    if (letters > 16) return 0;
    for (unsigned long mask = 0; mask < (1ul << letters); ++mask) {
        for (size_t j = 0; j < letters; ++j) {
            char c = name[at[j]] & ~0x20;
            found[at[j]] = (mask >> (letters - 1 - j)) & 1 ? (char)(c | 0x20) : c;
        }
        if (strcmp(found, name) != 0 && lstat(found, &st) == 0) return 1;
    }
    return 0;
}

static int read_project(const char* listed) {
    char upper[256], name[256];
    struct stat st;
    size_t i = 0;
    for (; listed[i] && i + 1 < sizeof upper; ++i)
        upper[i] = listed[i] >= 'a' && listed[i] <= 'z' ? (char)(listed[i] - 32) : listed[i];
    upper[i] = '\0';
    if (!dos_lookup(upper, name)) return fail(listed);
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) return fail(name);
    char* text = malloc((size_t)st.st_size + 1);
    size_t got = 0;
    ssize_t n;
    while (text && (n = read(fd, text + got, (size_t)st.st_size + 1 - got)) > 0) got += (size_t)n;
    free(text);
    close(fd);
    return text != NULL;
}

static int check_output(const char* name) {
    struct stat st;
    return lstat(name, &st) != 0 || faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0;
}

static int make_temp(const char* temp, long bytes) {
    int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return fail(temp);
    int ok = write_bytes(fd, bytes);
    return close(fd) == 0 && ok;
}

static int find_make(const char* folder, char* path, size_t size) {
    struct stat st;
    char here[16];
    if (dos_lookup("MAKE.EXE", here) && stat(here, &st) == 0 && S_ISREG(st.st_mode)) {
        snprintf(path, size, "%s", here);
        return 1;
    }
    snprintf(path, size, "%s/MAKE.EXE", folder);
    return stat(folder, &st) == 0 && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

static int run_make(const char* folder) {
    char path[4096], arg0[] = "MAKE.EXE", arg1[] = "-fMAKEFILE.MAK";
    char* argv[] = {arg0, arg1, NULL};
    pid_t pid;
    int status;
    if (!find_make(folder, path, sizeof path)) return fail("MAKE.EXE");
    fflush(stdout);
    if (posix_spawn(&pid, path, NULL, NULL, argv, environ) != 0) return fail(path);
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static int make_project(const char* project, long mk_bytes, long rsp_bytes, const char* folder) {
    if (!read_project(project)) return 0;
    if (!check_output("MAKEFILE.MAK") || !check_output("makefile.rsp")) return fail("outputs");
    if (!make_temp(".floor-mk.tmp", mk_bytes) || !make_temp(".floor-rsp.tmp", rsp_bytes)) return 0;
    int lock = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX) != 0) return fail("lock");
    link("MAKEFILE.MAK", ".floor-mk.kept");
    link("makefile.rsp", ".floor-rsp.kept");
    if (rename(".floor-rsp.tmp", "makefile.rsp") != 0 || rename(".floor-mk.tmp", "MAKEFILE.MAK") != 0)
        return fail("rename");
    unlink(".floor-mk.kept");
    unlink(".floor-rsp.kept");
    int ok = run_make(folder);
    close(lock);
    return ok;
}

static int by_name(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

int main(int argc, char** argv) {
    if (argc != 6 || (strcmp(argv[1], "ONE") != 0 && strcmp(argv[1], "ALL") != 0)) {
        fprintf(stderr, "usage: floor ONE|ALL PROJECT|SUFFIX MAKEFILE_BYTES RESPONSE_BYTES MAKE_FOLDER\n");
        return 2;
    }
    int all = strcmp(argv[1], "ALL") == 0;
    const char* what = argv[2];
    long mk_bytes = atol(argv[3]), rsp_bytes = atol(argv[4]);
    size_t suffix = strlen(what), count = 0, room = 0, leftovers = 0;
    char** projects = NULL;

    DIR* d = opendir(".");
    if (!d) return fail("."), 1;
    for (struct dirent* e; (e = readdir(d));) {
        size_t n = strlen(e->d_name);
        if (strncmp(e->d_name, ".prjgen-", 8) == 0) ++leftovers;
        if (!all || n < suffix || strcmp(e->d_name + n - suffix, what) != 0) continue;
        if (count == room) projects = realloc(projects, (room = room ? 2 * room : 64) * sizeof *projects);
        projects[count++] = strdup(e->d_name);
    }
    closedir(d);
    if (leftovers) fprintf(stderr, "floor: %zu leftovers in the folder\n", leftovers);
    if (!all) return make_project(what, mk_bytes, rsp_bytes, argv[5]) ? 0 : 1;
    qsort(projects, count, sizeof *projects, by_name);
    for (size_t i = 0; i < count; ++i)
        if (!make_project(projects[i], mk_bytes, rsp_bytes, argv[5])) return 1;
    return 0;
}
