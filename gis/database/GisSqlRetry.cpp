/*
 * Runs a write again and again until it succeeds, with a random pause of 0 to 9 ms between
 * attempts. The pause and the random source sit in process-wide slots guarded by one mutex, and
 * tests can set both.
 */
#include "gis/database/GisSqlRetry.h"

#include "platform/data/DataAccess.h"
#include "platform/rtl/Exceptions.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace {

std::mutex& RetryLock() {
  static std::mutex m;
  return m;
}
TGIS_SqlPause& PauseSlot() {
  static TGIS_SqlPause p;
  return p;
}
TGIS_SqlRandom& RandomSlot() {
  static TGIS_SqlRandom r;
  return r;
}

void RetryPause() {
  TGIS_SqlPause pause;
  TGIS_SqlRandom random;
  {
    std::lock_guard<std::mutex> guard(RetryLock());
    // The functions are copied under the lock and called outside it, so a slow pause never blocks
    // a setter or another writer.
    pause = PauseSlot();
    random = RandomSlot();
  }
  int ms = 0;
  if (random) {
    ms = random(10);
  } else {
    // Each thread seeds its own engine once, so drawing numbers needs no lock.
    thread_local std::minstd_rand engine(std::random_device{}());
    ms = static_cast<int>(engine() % 10);
  }
  if (pause)
    pause(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

void GisSetSqlRetryPause(TGIS_SqlPause pause) {
  std::lock_guard<std::mutex> guard(RetryLock());
  PauseSlot() = std::move(pause);
}

void GisSetSqlRetryRandom(TGIS_SqlRandom random) {
  std::lock_guard<std::mutex> guard(RetryLock());
  RandomSlot() = std::move(random);
}

bool GisSqlRetry(const std::function<void(int attempt)>& attempt, const std::function<bool()>& stop,
                 const std::function<void()>& beforeNext) {
  for (int n = 0;; ++n) {
    try {
      attempt(n);
      return true;
    } catch (const data::EDataUnavailable&) {
      // A lost connection, or another program's lock that the engine's own
      // wait gave up on: neither is a reason to try again.
      throw;
    } catch (const Exception&) {
      if (stop && stop()) return false;
      // Example: the failure with n = 998 is the 999th and is raised again; any earlier failure
      // pauses and tries once more.
      if (n + 1 >= GIS_SQL_WRITE_ATTEMPTS) throw;
    }
    RetryPause();
    if (beforeNext) beforeNext();
  }
}
