#include "NewScripts/AmazonSwitcher.h"

#include "NewScripts/AdsManager.h"
#include "platform/Registry.h"

namespace hp {

void AmazonSwitcher::Start() {
    // Without a manager the build counts as not Amazon's.
    const AdsManager* manager = AdsManager::Instance();
    const bool amazonBuild = manager && manager->market == Market::Amazon;
    Object()->SetActive(amazonBuild == isAmazon);
}

HP_REGISTER(AmazonSwitcher, "AmazonSwitcher") { t.Field("isAmazon", &AmazonSwitcher::isAmazon); }

}  // namespace hp
