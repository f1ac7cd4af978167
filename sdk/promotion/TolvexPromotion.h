#pragma once

#include "tolvex/tolvex_export.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "promotion/TolvexBanner.h"

// The banner sequences: the queue of the placement code being shown, its
// presentation one banner after another, and the codes asked for meanwhile,
// each shown after the one before has ended with its didFinishedBanner.
class TOLVEX_EXPORT TolvexPromotion {
 public:
  using BannerList = std::vector<std::shared_ptr<TolvexBanner>>;

  static TolvexPromotion& sharedInstance();

  // Starts a banner sequence for the placement code, or queues it after the
  // sequence under way.
  static void showBanner(const std::string& code);
  // Presents the head of the queue, or skips it for today.
  static void showBannerPopup(std::int32_t bannerType);
  // The banner screen has gone with its banner: the next one comes, or the
  // sequence ends. Nothing for a banner that is not the head.
  static void bannerClosed(const std::shared_ptr<TolvexBanner>& banner);

  [[nodiscard]] static BannerList& bannerList();
  static void setBannerList(BannerList list);
  // The codes waiting for the sequence under way to end, in the order asked.
  [[nodiscard]] static const std::deque<std::string>& waitingCodes();
  // No sequence, nothing queued; an answer still on its way is ignored.
  static void resetForTesting();

  TolvexPromotion(const TolvexPromotion&) = delete;
  TolvexPromotion& operator=(const TolvexPromotion&) = delete;

 private:
  TolvexPromotion() = default;

  static void startSequence(const std::string& code);
  // The sequence has ended (with its event, when it has one): the next code's begins.
  static void endSequence(const std::string& code, bool finished);

  BannerList bannerList_;
  bool sequenceRunning_ = false;
  // Counts the sequences started, so that a reset one's answer is recognised.
  std::uint64_t sequence_ = 0;
  std::deque<std::string> waitingCodes_;
};
