const TOOLS = [
  { label: 'CSV', modal: 'csv' },
  { label: '备份', modal: 'backup' },
  { label: '自动锁定', modal: 'autoLock' },
  { label: '主密码', modal: 'change' },
  { label: '重置', modal: 'reset', danger: true },
];

const TABS = [
  { label: '密码库', tab: 'pool' },
  { label: '健康检测', tab: 'health' },
  { label: '添加条目', tab: 'add' },
];

export default function VaultTopBar({ vaultTab, onTab, onOpenModal, onLock }) {
  return (
    <div className="vtopbar">
      <div className="vlogo"><em>CINDREL</em></div>
      <div className="vtop-right">
        <div className="utility-row">
          <span className="enc-badge">已加密</span>
          {TOOLS.map((t) => (
            <button key={t.modal} type="button" className={t.danger ? 'tool-pill danger' : 'tool-pill'}
              onClick={() => onOpenModal(t.modal)}>
              {t.label}
            </button>
          ))}
        </div>
        <div className="tab-row">
          <div className="nav-tabs">
            {TABS.map((t) => (
              <button key={t.tab} type="button" className={vaultTab === t.tab ? 'ntab active' : 'ntab'}
                onClick={() => onTab(t.tab)}>
                {t.label}
              </button>
            ))}
          </div>
          <button type="button" className="lock-pill" onClick={onLock}>锁定</button>
        </div>
      </div>
    </div>
  );
}
