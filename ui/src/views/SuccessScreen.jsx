import { SuccessCheck } from './Icons.jsx';

export default function SuccessScreen({ hidden, title }) {
  return (
    <div className={hidden ? 'page succ-page hidden' : 'page succ-page'} inert={hidden}>
      <div className="succ-wrap">
        <div className="succ-ring sr1" />
        <div className="succ-ring sr2" />
        <div className="succ-ring sr3" />
        <div className="succ-core"><SuccessCheck /></div>
      </div>
      <div className="succ-title">{title || '验证通过'}</div>
      <div className="succ-sub">正在进入保管库主界面</div>
      <div className="succ-bar"><div className="succ-fill" /></div>
    </div>
  );
}
