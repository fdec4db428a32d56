/* Preloaded into 32-bit Wine under qemu user-mode emulation (see cmake/wine32-run.sh). It gives mmap's
 * MAP_FIXED_NOREPLACE its kernel meaning, which the emulator lacks (it takes the address as a plain
 * hint): the call fails with EEXIST when any page of the range is taken, and maps exactly there when
 * the range is free. Wine reserves its address space with such calls; answered as hints, each failing
 * one costs the emulator a search of the whole address space, and start-up a minute.
 *
 * Pages mapped and unmapped through these functions are remembered, so a request over them fails at
 * once; any other request asks the emulator at the requested address and undoes a mapping placed
 * elsewhere. Everything else behaves as the C library's functions, unaligned file offsets failing
 * with EINVAL included.
 *
 * Built with -m32 -ffreestanding -nostdlib: no 32-bit C library files are needed to build it. */
typedef unsigned int u32;
typedef unsigned long long u64;
typedef long long i64;

#define PAGE_SHIFT 12
#define PAGE_SIZE (1u << PAGE_SHIFT)
#define MAP_FIXED 0x10
#define MAP_FIXED_NOREPLACE 0x100000
#define MAP_FAILED ((void*)-1)
#define EINVAL 22
#define EEXIST 17
#define SYS_munmap 91
#define SYS_mmap2 192

extern int* __errno_location(void);
extern int unsetenv(const char* name);

/* Programs that Wine starts are native 64-bit ones, which cannot load this library: they do not
 * inherit it. */
__attribute__((constructor)) static void forgetPreload(void) { unsetenv("LD_PRELOAD"); }

/* The raw system calls through int $0x80; a result in [-4095, -1] is a negated error number. */
long vexlo_raw_mmap2(u32 addr, u32 length, u32 prot, u32 flags, u32 fd, u32 pageOffset);
long vexlo_raw_munmap(u32 addr, u32 length);
__asm__(".text\n"
        ".globl vexlo_raw_mmap2\n"
        ".hidden vexlo_raw_mmap2\n"
        "vexlo_raw_mmap2:\n"
        "  push %ebp\n  push %ebx\n  push %esi\n  push %edi\n"
        "  mov 20(%esp), %ebx\n  mov 24(%esp), %ecx\n  mov 28(%esp), %edx\n"
        "  mov 32(%esp), %esi\n  mov 36(%esp), %edi\n  mov 40(%esp), %ebp\n"
        "  mov $192, %eax\n  int $0x80\n"
        "  pop %edi\n  pop %esi\n  pop %ebx\n  pop %ebp\n  ret\n"
        ".globl vexlo_raw_munmap\n"
        ".hidden vexlo_raw_munmap\n"
        "vexlo_raw_munmap:\n"
        "  push %ebx\n"
        "  mov 8(%esp), %ebx\n  mov 12(%esp), %ecx\n"
        "  mov $91, %eax\n  int $0x80\n"
        "  pop %ebx\n  ret\n");

/* One bit per 4 KiB page of the 4 GiB address space: set while mapped through this library. */
static u32 taken[(1u << (32 - PAGE_SHIFT)) / 32];

static int isError(long result) { return (unsigned long)result >= (unsigned long)-4095; }

static void *fail(int error) {
  *__errno_location() = error;
  return MAP_FAILED;
}

/* One past the last page that [addr, addr + length) touches. */
static u64 pageEnd(u32 addr, u32 length) {
  return ((u64)addr + length + PAGE_SIZE - 1) >> PAGE_SHIFT;
}

static void markPages(u32 addr, u32 length, int mapped) {
  u64 end = pageEnd(addr, length);
  for (u64 page = addr >> PAGE_SHIFT; page < end; ++page) {
    u32 bit = 1u << (page & 31);
    if (mapped)
      __atomic_fetch_or(&taken[page >> 5], bit, __ATOMIC_RELAXED);
    else
      __atomic_fetch_and(&taken[page >> 5], ~bit, __ATOMIC_RELAXED);
  }
}

static int anyPageTaken(u32 addr, u32 length) {
  u64 end = pageEnd(addr, length);
  u64 page = addr >> PAGE_SHIFT;
  while (page < end) {
    if ((page & 31) == 0 && page + 32 <= end) {
      if (__atomic_load_n(&taken[page >> 5], __ATOMIC_RELAXED) != 0) return 1;
      page += 32;
    } else {
      if (__atomic_load_n(&taken[page >> 5], __ATOMIC_RELAXED) & (1u << (page & 31))) return 1;
      ++page;
    }
  }
  return 0;
}

static void *mapAt(u32 addr, u32 length, int prot, int flags, int fd, i64 offset) {
  if (offset < 0 || (offset & (PAGE_SIZE - 1)) != 0 || (u64)offset >> PAGE_SHIFT > 0xffffffffull)
    return fail(EINVAL);
  int noReplace = (flags & MAP_FIXED_NOREPLACE) && !(flags & MAP_FIXED);
  if (noReplace) {
    if (length == 0 || (addr & (PAGE_SIZE - 1)) != 0) return fail(EINVAL);
    if ((u64)addr + length > 0x100000000ull || anyPageTaken(addr, length)) return fail(EEXIST);
    flags &= ~MAP_FIXED_NOREPLACE;
  }
  long result = vexlo_raw_mmap2(addr, length, (u32)prot, (u32)flags, (u32)fd, (u32)(offset >> PAGE_SHIFT));
  if (isError(result)) return fail((int)-result);
  if (noReplace && (u32)result != addr) {
    vexlo_raw_munmap((u32)result, length);
    return fail(EEXIST);
  }
  markPages((u32)result, length, 1);
  return (void*)result;
}

__attribute__((visibility("default"))) void *mmap64(void *addr, u32 length, int prot, int flags, int fd,
                                                     i64 offset) {
  return mapAt((u32)addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) void *mmap(void *addr, u32 length, int prot, int flags, int fd,
                                                   long offset) {
  return mapAt((u32)addr, length, prot, flags, fd, offset);
}

__attribute__((visibility("default"))) int munmap(void *addr, u32 length) {
  long result = vexlo_raw_munmap((u32)addr, length);
  if (isError(result)) {
    *__errno_location() = (int)-result;
    return -1;
  }
  markPages((u32)addr, length, 0);
  return 0;
}
